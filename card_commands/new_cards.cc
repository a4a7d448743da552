#include "card_commands/new_cards.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "card_commands/card_io.h"
#include "card_commands/path_text.h"
#include "card_containers/card_file.h"
#include "card_containers/save_containers.h"
#include "memory_card/card_check.h"
#include "memory_card/card_text.h"
#include "memory_card/directory_frame.h"
#include "memory_card/save_edits.h"
#include "platform/ascii_case.h"

namespace card_ferry {
namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string InBlock(const std::string& path, int block) {
  return path + " block " + std::to_string(block);
}

// The saves in use of a card file; a deleted save that could be brought
// back is left out, and said to be.
bool GatherFromCard(const CardFile& card, const std::string& path, CommandOutput& out,
                    Gathering* gathering) {
  const CardCheck check = CheckCard(card.image);
  bool all_taken = true;
  for (const CardSave& save : check.saves) {
    if (save.deleted) {
      if (save.Restorable()) {
        gathering->notes.push_back(TerminalText(InBlock(path, save.blocks[0])) +
                                   ": the deleted save " + Quoted(save.file_name) +
                                   " is left out");
      }
      continue;
    }
    GatheredSave gathered;
    gathered.file = path;
    gathered.first_block = save.blocks[0];
    if (Refusal refusal = TakeSave(card.image, save, &gathered.save); !refusal.ok()) {
      all_taken = out.Fail(path, refusal);
      continue;
    }
    gathering->saves.push_back(std::move(gathered));
  }
  return all_taken;
}

bool SameBytes(const SingleSave& a, const SingleSave& b) { return a.blocks == b.blocks; }

// The saves packed in the order given, each onto the first card with room.
std::vector<std::vector<std::size_t>> FirstFit(const std::vector<int>& blocks,
                                               const std::vector<std::size_t>& order) {
  std::vector<std::vector<std::size_t>> cards;
  std::vector<int> used;
  for (std::size_t save : order) {
    std::size_t card = 0;
    while (card < cards.size() && used[card] + blocks[save] > kDataBlocks) ++card;
    if (card == cards.size()) {
      cards.emplace_back();
      used.push_back(0);
    }
    cards[card].push_back(save);
    used[card] += blocks[save];
  }
  return cards;
}

int BlocksOf(const std::vector<GatheredSave>& saves, const std::vector<std::size_t>& which) {
  int blocks = 0;
  for (std::size_t save : which) blocks += saves[save].save.BlockCount();
  return blocks;
}

// Whether the folder that the path puts its file in is there (a path of
// no folder is in the current one): a card whose folder is missing would
// be found only when written, after the cards before it. Where the folder
// cannot be looked at, the write says why.
bool FolderIsThere(FileSystem& fs, const std::string& path) {
  std::string folder = path.substr(0, path.size() - FileNameOf(path).size());
  if (folder.empty()) return true;
  // "cards/" as "cards"; "/", "C:\" and "C:" as they are.
  if (folder.size() > 1 && folder.back() != ':' && folder[folder.size() - 2] != ':') {
    folder.pop_back();
  }
  EntryInfo info;
  return !fs.Inspect(folder, &info).ok() || info.kind != EntryKind::kMissing;
}

// Where each card goes: what is in the way of any is said, and then no card
// is written. *to_make gets the folders to make. Two cards of the run at
// one path (a layout that names two games' cards alike: the PSP's folder
// of a game is its code's letters and digits alone), in any letter case
// as a folder that ignores case takes it, are in each other's way.
bool PlacesAreFree(FileSystem& fs, const std::vector<NewCard>& cards, bool force,
                   CommandOutput& out, std::set<std::string>* to_make) {
  bool free = true;
  std::set<std::string> looked_at;
  std::set<std::string> paths;
  for (const NewCard& card : cards) {
    if (!paths.insert(FoldedAscii(card.path)).second) {
      free = out.Fail(card.path, "Two cards of this run would be this one file.");
      continue;
    }
    if (!card.folder.empty()) {
      if (looked_at.insert(card.folder).second) {
        EntryInfo folder;
        if (Status status = fs.Inspect(card.folder, &folder); !status.ok()) {
          Refusal refusal(RefusalKind::kFolderNotMade);
          refusal.status = status;
          free = out.Fail(card.folder, refusal);
        } else if (folder.kind == EntryKind::kMissing) {
          to_make->insert(card.folder);
        } else if (folder.kind != EntryKind::kFolder) {
          Refusal refusal(RefusalKind::kFolderNotMade);
          refusal.status = Status(folder.kind == EntryKind::kRegularFile
                                      ? FileError::kExists
                                      : ErrorForKind(folder.kind));
          free = out.Fail(card.folder, refusal);
        }
      }
      // Nothing is in a folder that is not there yet.
      if (to_make->count(card.folder) > 0) continue;
    }
    EntryInfo info;
    if (Status status = fs.Inspect(card.path, &info); !status.ok()) {
      free = out.Fail(card.path, Refusal::Write(status));
    } else if (info.kind == EntryKind::kRegularFile) {
      if (!force) {
        free = out.Fail(card.path, Refusal::Write(Status(FileError::kExists)));
      } else if (info.read_only) {
        free = out.Fail(card.path, Refusal::Write(Status(FileError::kReadOnlyFile)));
      }
    } else if (info.kind != EntryKind::kMissing) {
      free = out.Fail(card.path, Refusal::Write(Status(ErrorForKind(info.kind))));
    } else if (!FolderIsThere(fs, card.path)) {
      free = out.Fail(card.path, Refusal::Write(Status(FileError::kFolderNotFound)));
    }
  }
  return free;
}

// Writes one card, whole or not at all; false, said on out, when it is not.
class CardWriter {
 public:
  CardWriter(FileSystem& fs, const NewCardsWrite& write, CommandOutput& out,
             const std::set<std::string>& to_make)
      : fs_(fs), write_(write), out_(out), to_make_(to_make) {}

  bool Write(const std::vector<GatheredSave>& saves, const NewCard& card) {
    if (!MakeFolder(card.folder)) return false;
    CardImage image = FormatCard();
    for (std::size_t save : card.saves) {
      std::vector<int> blocks;
      if (Refusal refusal = PutSave(&image, saves[save].save, false, &blocks); !refusal.ok()) {
        return out_.Fail(card.path, refusal);
      }
    }
    Bytes file;
    if (Refusal refusal = WrapCard(*write_.container, std::move(image), nullptr, &file);
        !refusal.ok()) {
      return out_.Fail(card.path, refusal);
    }
    EntryInfo existing;
    if (Status status = fs_.Inspect(card.path, &existing); !status.ok()) {
      return out_.Fail(card.path, Refusal::Write(status));
    }
    // Two cards of one run that are one file by another name (a link, a
    // name that differs in case on a folder that ignores case): the second
    // is not written over the first.
    if (existing.kind == EntryKind::kRegularFile) {
      const auto earlier = written_.find(existing.id);
      if (earlier != written_.end()) {
        return out_.Fail(card.path, "File is " + TerminalText(earlier->second) +
                                        ", written in this run; it is not written over.");
      }
    }
    // A card replaced is replaced under its edit lock, as a conversion
    // replaces one.
    if (Refusal refusal = WriteCardFileAt(fs_, card.path, file, write_.force,
                                          EditWait(out_, card.path), &existing);
        !refusal.ok()) {
      return out_.Fail(card.path, refusal);
    }
    EntryInfo written;
    if (fs_.Inspect(card.path, &written).ok() && written.kind == EntryKind::kRegularFile) {
      written_[written.id] = card.path;
    }
    return true;
  }

 private:
  // The card's folder, made when it is missing; a folder that could not be
  // made is said once.
  bool MakeFolder(const std::string& folder) {
    if (folder.empty() || to_make_.count(folder) == 0 || made_.count(folder) > 0) return true;
    if (not_made_.count(folder) > 0) return false;
    Status status = fs_.CreateFolder(folder);
    EntryInfo info;
    // One made meanwhile serves as well.
    if (status.error() == FileError::kExists && fs_.Inspect(folder, &info).ok() &&
        info.kind == EntryKind::kFolder) {
      status = Status();
    }
    if (!status.ok()) {
      not_made_.insert(folder);
      Refusal refusal(RefusalKind::kFolderNotMade);
      refusal.status = status;
      return out_.Fail(folder, refusal);
    }
    made_.insert(folder);
    return true;
  }

  FileSystem& fs_;
  const NewCardsWrite& write_;
  CommandOutput& out_;
  const std::set<std::string>& to_make_;
  std::set<std::string> made_, not_made_;
  std::map<FileId, std::string> written_;  // the cards written in this run
};

}  // namespace

std::string GatheredSave::Where() const {
  return TerminalText(first_block > 0 ? InBlock(file, first_block) : file);
}

std::string Gathering::FilesText() const {
  return all_cards ? CountText(files, "card", "cards") : CountText(files, "file", "files");
}

bool GatherSaves(FileSystem& fs, const std::vector<std::string>& files, CommandOutput& out,
                 Gathering* gathering) {
  bool all_read = true;
  for (const std::string& path : files) {
    ++gathering->files;
    Bytes bytes;
    if (Refusal refusal = ReadFileAt(fs, path, &bytes); !refusal.ok()) {
      all_read = out.Fail(path, refusal);
      continue;
    }
    if (bytes.empty()) {
      all_read = out.Fail(path, Refusal(RefusalKind::kEmptyFile));
      continue;
    }
    if (FindContainer(bytes)) {
      all_read = GatherFromCard(SplitCardFile(std::move(bytes)), path, out, gathering) && all_read;
      continue;
    }
    gathering->all_cards = false;
    if (!FindSaveContainer(bytes)) {
      all_read = out.Fail(path, Refusal(RefusalKind::kWrongFormat));
      continue;
    }
    SaveReading reading;
    if (Refusal refusal = ReadSaveFile(bytes, FileNameOf(path), &reading); !refusal.ok()) {
      all_read = out.Fail(path, refusal);
      continue;
    }
    if (!reading.note.empty()) gathering->notes.push_back(TerminalText(path) + ": " + reading.note);
    GatheredSave gathered;
    gathered.save = std::move(reading.save);
    gathered.file = path;
    gathering->saves.push_back(std::move(gathered));
  }
  return all_read;
}

std::string KeptBothName(const std::string& name, const std::set<std::string>& taken) {
  constexpr std::size_t kKept = 12;  // the region and the product code
  for (int n = 2;; ++n) {
    const std::string end = "~" + std::to_string(n);
    const std::size_t room = kMaxNameLength - end.size();
    const std::size_t keep = std::max(std::min(name.size(), room), std::min(name.size(), kKept));
    const std::string candidate = name.substr(0, keep) + end;
    if (taken.count(candidate) == 0) return candidate;
  }
}

bool SettleNames(std::vector<GatheredSave>* saves, SameNames rule, CommandOutput& out,
                 std::vector<std::string>* notes) {
  std::set<std::string> taken;
  for (const GatheredSave& gathered : *saves) taken.insert(gathered.save.name);
  std::vector<GatheredSave> settled;
  std::vector<std::string> said;
  // The saves settled under each name they came with.
  std::map<std::string, std::vector<std::size_t>> by_name;
  bool none_refused = true;
  for (const GatheredSave& gathered : *saves) {
    const std::string name = gathered.save.name;
    std::vector<std::size_t>& same_name = by_name[name];
    const auto same = std::find_if(same_name.begin(), same_name.end(), [&](std::size_t i) {
      return SameBytes(settled[i].save, gathered.save);
    });
    if (same != same_name.end()) {
      said.push_back(gathered.Where() + ": the same save as " + settled[*same].Where() +
                     ", byte for byte; it is put once");
      continue;
    }
    if (same_name.empty()) {
      same_name.push_back(settled.size());
      settled.push_back(gathered);
      continue;
    }
    GatheredSave& first = settled[same_name.front()];
    switch (rule) {
      case SameNames::kRefuse: {
        Refusal refusal(RefusalKind::kSavesDiffer);
        refusal.text = name;
        refusal.other = first.Where();
        none_refused = out.Fail(gathered.first_block > 0
                                    ? InBlock(gathered.file, gathered.first_block)
                                    : gathered.file,
                                refusal);
        break;
      }
      case SameNames::kReplace:
        said.push_back(gathered.Where() + ": " + Quoted(name) + " replaces the save of that name from " +
                       first.Where());
        first = gathered;
        break;
      case SameNames::kKeepBoth: {
        GatheredSave renamed = gathered;
        renamed.save.name = KeptBothName(name, taken);
        taken.insert(renamed.save.name);
        const Bytes frame = FirstDirectoryFrame(renamed.save.name, renamed.save.blocks.size());
        renamed.save.directory_frame.assign(frame.begin(), frame.end());
        said.push_back(gathered.Where() + ": " + Quoted(name) + " differs from the save of that name from " +
                       first.Where() + ", and goes on as " + Quoted(renamed.save.name));
        same_name.push_back(settled.size());
        settled.push_back(std::move(renamed));
        break;
      }
    }
  }
  if (!none_refused) return false;
  *saves = std::move(settled);
  notes->insert(notes->end(), said.begin(), said.end());
  return true;
}

std::vector<std::vector<std::size_t>> PackOntoCards(const std::vector<int>& blocks) {
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::vector<std::size_t>> cards = FirstFit(blocks, order);
  const int total = std::accumulate(blocks.begin(), blocks.end(), 0);
  const std::size_t fewest = static_cast<std::size_t>((total + kDataBlocks - 1) / kDataBlocks);
  if (cards.size() <= fewest) return cards;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return blocks[a] > blocks[b]; });
  std::vector<std::vector<std::size_t>> largest_first = FirstFit(blocks, order);
  if (largest_first.size() >= cards.size()) return cards;
  for (std::vector<std::size_t>& card : largest_first) std::sort(card.begin(), card.end());
  std::sort(largest_first.begin(), largest_first.end());
  return largest_first;
}

CommandResult WriteNewCards(FileSystem& fs, const std::vector<GatheredSave>& saves,
                            const std::vector<NewCard>& cards, const Gathering& gathering,
                            const std::vector<std::string>& notes, const NewCardsWrite& write,
                            CommandOutput& out) {
  std::set<std::string> to_make;
  const bool free = PlacesAreFree(fs, cards, write.force, out, &to_make);
  std::size_t placed = 0;
  for (const NewCard& card : cards) placed += card.saves.size();
  if (write.dry_run) {
    for (const std::string& note : notes) out.Say(note);
    for (const NewCard& card : cards) {
      if (card.saves.empty()) out.Say(TerminalText(card.path) + ": a blank card");
      for (std::size_t save : card.saves) {
        out.Say(saves[save].Where() + " " + Quoted(saves[save].save.name) + " -> " +
                TerminalText(card.path));
      }
    }
    out.Say(CountText(placed, "save", "saves") + " from " + gathering.FilesText() +
            " would go onto " + CountText(cards.size(), "card", "cards") +
            " (a dry run: nothing was written)");
    return {free ? Outcome::kDone : Outcome::kFailed, {}};
  }
  if (!free) return NothingWritten(out);
  for (const std::string& note : notes) out.Say(note);
  CommandResult result;
  CardWriter writer(fs, write, out, to_make);
  std::size_t saves_written = 0;
  std::vector<std::string> not_written;
  std::size_t saves_not_written = 0;
  for (const NewCard& card : cards) {
    if (!writer.Write(saves, card)) {
      not_written.push_back(TerminalText(card.path));
      saves_not_written += card.saves.size();
      continue;
    }
    result.written.push_back(card.path);
    saves_written += card.saves.size();
    out.Say(TerminalText(card.path) + ": " +
            (card.saves.empty() ? std::string("a blank card")
                                : CountText(card.saves.size(), "save", "saves") + ", " +
                                      CountText(static_cast<std::uint64_t>(BlocksOf(saves, card.saves)),
                                                "block", "blocks")));
  }
  out.Say(CountText(saves_written, "save", "saves") + " from " + gathering.FilesText() + " onto " +
          CountText(result.written.size(), "card", "cards"));
  if (!not_written.empty()) {
    std::string names;
    for (const std::string& name : not_written) names += (names.empty() ? "" : ", ") + name;
    out.Tell("cardferry: " + std::to_string(not_written.size()) + " of " +
             CountText(cards.size(), "card", "cards") + (not_written.size() == 1 ? " was" : " were") +
             " not written (" + names + "), with " +
             CountText(saves_not_written, "save", "saves") + "; the cards written are whole.");
    result.outcome = Outcome::kFailed;
  }
  return result;
}

CommandResult NothingWritten(CommandOutput& out) {
  out.Tell("cardferry: Nothing was written.");
  return {Outcome::kFailed, {}};
}

std::string NumberedPath(const std::string& path, int n) {
  if (n == 1) return path;
  const std::string name = FileNameOf(path);
  const std::string folder = path.substr(0, path.size() - name.size());
  const std::size_t dot = name.rfind('.');
  const std::string number = "-" + std::to_string(n);
  if (dot == std::string::npos || dot == 0) return folder + name + number;
  return folder + name.substr(0, dot) + number + name.substr(dot);
}

}  // namespace card_ferry

#include "cli/save_files.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "platform/ascii_case.h"
#include "cli/card_file.h"
#include "cli/check_files.h"
#include "cli/failure_text.h"
#include "cli/path_text.h"
#include "memory_card/card_check.h"
#include "memory_card/single_save.h"

namespace card_ferry::cli {
namespace {

constexpr const char* kNothingPut = "Nothing was put on the card.";

bool Fail(std::ostream& err, const std::string& path, const std::string& message) {
  err << "cardferry: " << path << ": " << message << std::endl;
  return false;
}

std::string Blocks(int n) { return std::to_string(n) + (n == 1 ? " block" : " blocks"); }

bool IsBlockNumber(const std::string& text) {
  return !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

bool EndsWithMcs(const std::string& path) {
  const std::string name = FileNameOf(path);
  return name.size() >= 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".mcs");
}

struct FoundSave {
  const CardSave* save = nullptr;
  std::string failure;
};

// The save that text names: a first block, or a name as check shows it. A
// name means a save in use before a deleted one that can be brought back.
FoundSave FindSave(const CardCheck& check, const std::string& text) {
  constexpr const char* kSeeCheck = "; 'cardferry check' lists the saves.";
  if (IsBlockNumber(text)) {
    const int block = std::stoi(text);
    for (const CardSave& save : check.saves) {
      if (save.blocks[0] == block) return {&save, {}};
    }
    return {nullptr, "No save begins in block " + text + kSeeCheck};
  }
  std::vector<const CardSave*> in_use, restorable;
  for (const CardSave& save : check.saves) {
    if (save.file_name != text) continue;
    if (!save.deleted) {
      in_use.push_back(&save);
    } else if (save.Restorable()) {
      restorable.push_back(&save);
    }
  }
  const std::vector<const CardSave*>& found = in_use.empty() ? restorable : in_use;
  if (found.size() == 1) return {found[0], {}};
  if (found.empty()) return {nullptr, "No save is named \"" + text + "\"" + kSeeCheck};
  std::vector<int> firsts;
  for (const CardSave* save : found) firsts.push_back(save->blocks[0]);
  return {nullptr, "The saves in " + BlocksText(firsts) + " are all named \"" + text +
                       "\"; name one by its first block."};
}

struct Taken {
  SingleSave save;
  int first_block = 0;
};

// The save that which names, taken off the card in the file at path.
std::optional<Taken> TakeFromCard(FileSystem& fs, const std::string& path, const std::string& which,
                                  std::ostream& err) {
  CardFileRead read = ReadCardFile(fs, path);
  if (!read.card) {
    Fail(err, path, read.failure);
    return std::nullopt;
  }
  const CardCheck check = CheckCard(read.card->image);
  const FoundSave found = FindSave(check, which);
  if (!found.save) {
    Fail(err, path, found.failure);
    return std::nullopt;
  }
  SingleSaveOutcome taken = TakeSave(read.card->image, *found.save);
  if (!taken.save) {
    Fail(err, path, taken.refusal);
    return std::nullopt;
  }
  return Taken{std::move(*taken.save), found.save->blocks[0]};
}

// Why PutSave refused, for a person.
std::string RefusalText(const PutOutcome& put, const SingleSave& save) {
  switch (put.refusal) {
    case PutRefusal::kDamagedCard:
      return "Nothing was put on the card, which is damaged: " + put.damage;
    case PutRefusal::kSameName:
      return "The card holds a save named \"" + save.name + "\" already, in block " +
             std::to_string(put.same_name_block) + "; give --replace to replace it. " + kNothingPut;
    case PutRefusal::kNoRoom:
      return "The save \"" + save.name + "\" needs " + Blocks(save.BlockCount()) +
             ", and the card has room for " + std::to_string(put.room) + ". " + kNothingPut;
    case PutRefusal::kNone:
      break;
  }
  return {};
}

}  // namespace

bool ExportSave(const ExportRequest& request, FileSystem& fs, std::ostream& out,
                std::ostream& err) {
  const std::optional<Taken> taken = TakeFromCard(fs, request.card, request.save, err);
  if (!taken) return false;
  const std::string target =
      request.out_file.empty() ? FileNameForSave(taken->save.name) + ".mcs" : request.out_file;
  const CardImage bytes = EndsWithMcs(target) ? McsFile(taken->save) : RawSave(taken->save);
  const IfExists if_exists = request.force ? IfExists::kReplace : IfExists::kFail;
  if (Status status = WriteFileSafely(fs, target, bytes, if_exists); !status.ok()) {
    return Fail(err, target, WriteFailureText(status));
  }
  out << request.card << " block " << taken->first_block << " -> " << target << std::endl;
  return true;
}

bool ImportSaves(const ImportRequest& request, FileSystem& fs, std::ostream& out,
                 std::ostream& err) {
  CardFileRead read = ReadCardFile(fs, request.card);
  if (!read.card) return Fail(err, request.card, read.failure);

  // Every file is read before the card changes, so that one bad file
  // leaves the card as it was.
  std::vector<SingleSave> saves;
  bool all_read = true;
  for (const std::string& file : request.files) {
    CardImage bytes;
    if (const std::string failure = ReadFile(fs, file, &bytes); !failure.empty()) {
      all_read = Fail(err, file, failure);
      continue;
    }
    // A card of any container is no single save, whatever its size.
    if (FindContainer(bytes)) {
      all_read = Fail(err, file, "File is a memory card, not a single save.");
      continue;
    }
    SingleSaveOutcome read_save = ReadSingleSave(bytes, FileNameOf(file));
    if (!read_save.save) {
      all_read = Fail(err, file, read_save.refusal);
      continue;
    }
    saves.push_back(std::move(*read_save.save));
  }
  if (!all_read) return Fail(err, request.card, kNothingPut);

  CardFile card = std::move(*read.card);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < saves.size(); ++i) {
    const PutOutcome put = PutSave(&card.image, saves[i], request.replace);
    if (put.refusal != PutRefusal::kNone) {
      return Fail(err, request.card, RefusalText(put, saves[i]));
    }
    lines.push_back(request.files[i] + " -> " + request.card + ", " + BlocksText(put.blocks));
  }
  if (const std::string failure = WriteCardFile(fs, request.card, card); !failure.empty()) {
    return Fail(err, request.card, failure);
  }
  for (const std::string& line : lines) out << line << std::endl;
  return true;
}

bool CopySave(const CopyRequest& request, FileSystem& fs, std::ostream& out, std::ostream& err) {
  const std::optional<Taken> taken = TakeFromCard(fs, request.source_card, request.save, err);
  if (!taken) return false;
  CardFileRead read = ReadCardFile(fs, request.target_card);
  if (!read.card) return Fail(err, request.target_card, read.failure);
  CardFile card = std::move(*read.card);
  const PutOutcome put = PutSave(&card.image, taken->save, request.replace);
  if (put.refusal != PutRefusal::kNone) {
    return Fail(err, request.target_card, RefusalText(put, taken->save));
  }
  if (const std::string failure = WriteCardFile(fs, request.target_card, card); !failure.empty()) {
    return Fail(err, request.target_card, failure);
  }
  out << request.source_card << " block " << taken->first_block << " -> " << request.target_card
      << ", " << BlocksText(put.blocks) << std::endl;
  return true;
}

}  // namespace card_ferry::cli

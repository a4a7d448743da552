// Importing saves: single-save files of any layout that cardferry reads
// (.mcs, the cheat devices' .psx, the PS3's .psv, raw saves) onto a card,
// into its free blocks. The card is written once, when every save has found
// its place, and all at once: when anything fails, it keeps every byte.
#include <utility>
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/card_io.h"
#include "card_commands/path_text.h"
#include "memory_card/card_text.h"
#include "card_containers/save_containers.h"
#include "memory_card/single_save.h"

namespace card_ferry {
namespace {

// Only what a save file can hold is read, and a byte more: a file of any
// size is refused without being read whole. name, when given, is the name
// of a raw save, which otherwise takes its file's name.
Refusal ReadSaveAt(FileSystem& fs, const std::string& file, const std::string& name,
                   SaveReading* reading) {
  Bytes bytes;
  std::uint64_t length = 0;
  if (Refusal refusal = ReadCardFileStartAt(fs, file, &bytes, &length); !refusal.ok()) {
    return refusal;
  }
  // A card of any container is no single save, whatever its size.
  if (FindContainer(bytes)) return Refusal(RefusalKind::kIsCard);
  if (length > bytes.size()) return NotASave(length);
  if (!name.empty()) {
    const SaveContainer* container = FindSaveContainer(bytes);
    if (container != nullptr && container->id != SaveContainerId::kRaw) {
      Refusal refusal(RefusalKind::kNameOfNamedSave);
      refusal.text = std::string(container->short_name);
      return refusal;
    }
  }
  return ReadSaveFile(bytes, name.empty() ? FileNameOf(file) : name, reading);
}

}  // namespace

CommandResult ImportSaves(FileSystem& fs, const ImportRequest& request, CommandOutput& out) {
  // All of it under the card's lock: the card is read there first, so that
  // one that cannot be written is refused before anything else is weighed,
  // and no other cardferry's write of it ever meets a read.
  std::vector<std::string> lines;
  const auto put_all = [&](CardFile* card) {
    // Every file is read before the card changes, so that one bad file
    // leaves the card as it was.
    std::vector<SaveReading> readings;
    bool all_read = true;
    for (const std::string& file : request.files) {
      SaveReading reading;
      if (Refusal refusal = ReadSaveAt(fs, file, request.name, &reading); !refusal.ok()) {
        all_read = out.Fail(file, refusal);
        continue;
      }
      readings.push_back(std::move(reading));
    }
    if (!all_read) return Refusal(RefusalKind::kNothingPut);
    for (std::size_t i = 0; i < readings.size(); ++i) {
      std::vector<int> blocks;
      if (Refusal refusal = PutSave(&card->image, readings[i].save, request.replace, &blocks);
          !refusal.ok()) {
        return refusal;
      }
      // A comment in the card file's header belongs to the save it was
      // written for, not to the one that now takes its blocks.
      for (int block : blocks) ClearDexDriveComment(card, block);
      // What was done to read a file is said with its line.
      const std::string file = TerminalText(request.files[i]);
      if (!readings[i].note.empty()) lines.push_back(file + ": " + readings[i].note);
      lines.push_back(file + " -> " + TerminalText(request.card) + ", " + BlocksText(blocks));
    }
    return Refusal();
  };
  if (Refusal refusal = EditCardAt(fs, request.card, EditWait(out, request.card),
                                   "the saves were being put on it", put_all,
                                   OpenElsewhereFor(request.even_if_open));
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  for (const std::string& line : lines) out.Say(line);
  return {Outcome::kDone, {request.card}};
}

}  // namespace card_ferry

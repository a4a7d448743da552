// Giving a save a new name, in the card file itself: the name in the
// directory frame of its first block, and that frame's checksum, change.
#include "card_commands/card_commands.h"
#include "card_commands/save_lookup.h"
#include "memory_card/card_text.h"
#include "memory_card/save_rename.h"

namespace card_ferry {

CommandResult RenameSaveAt(FileSystem& fs, const RenameRequest& request, CommandOutput& out) {
  CardSave save;
  std::vector<int> namesakes;
  if (Refusal refusal = EditSaveAt(
          fs, request.card, EditWait(out, request.card), request.save, NameMeans::kInUseFirst,
          "the save was being renamed",
          [&](CardImage* card, int first_block) {
            return RenameSave(card, first_block, request.name, &namesakes);
          },
          &save, OpenElsewhereFor(request.even_if_open));
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  std::string line = TerminalText(request.card) + " block " + std::to_string(save.blocks[0]) +
                     ": renamed \"" + save.file_name + "\" to \"" + request.name + "\"";
  // Restore refuses a deleted save whose name a save in use has; it is not
  // lost, and is said.
  if (!namesakes.empty()) {
    const bool one = namesakes.size() == 1;
    line += one ? "; the deleted save in block " : "; the deleted saves in blocks ";
    for (std::size_t i = 0; i < namesakes.size(); ++i) {
      line += (i == 0 ? "" : ", ") + std::to_string(namesakes[i]);
    }
    line += one ? " has that name too, and cannot be brought back while this save has it"
                : " have that name too, and cannot be brought back while this save has it";
  }
  out.Say(line);
  return {Outcome::kDone, {request.card}};
}

}  // namespace card_ferry

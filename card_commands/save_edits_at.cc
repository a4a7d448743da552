// Deleting a save as the console deletes it, in the card file itself (only
// the states of its directory frames change), and bringing a deleted save
// back when its blocks are all still as the directory left them and no save
// in use has its name.
#include "card_commands/card_commands.h"
#include "card_commands/save_lookup.h"
#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"
#include "memory_card/save_edits.h"

namespace card_ferry {

CommandResult DeleteSaveAt(FileSystem& fs, const SaveEditRequest& request, CommandOutput& out) {
  CardSave save;
  Refusal restore;  // what restore would then say of the save
  if (Refusal refusal = EditSaveAt(
          fs, request.card, EditWait(out, request.card), request.save, NameMeans::kInUseFirst,
          "the save was being deleted",
          [&restore](CardImage* card, int first_block) {
            return DeleteSave(card, first_block, &restore);
          },
          &save, OpenElsewhereFor(request.even_if_open));
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  // The way back is promised only where restore would take it; how to ask
  // for it is the face's to say.
  std::string line = TerminalText(request.card) + " block " + std::to_string(save.blocks[0]) +
                     ": deleted \"" + save.file_name + "\" (" + BlocksText(save.blocks) + ")";
  if (!restore.ok()) {
    line += "; it cannot be brought back: " + NotBroughtBackText(restore);
  } else if (out.face().restore_hint) {
    const std::string hint = out.face().restore_hint(request.card, save.blocks[0]);
    if (!hint.empty()) line += "; " + hint;
  }
  out.Say(line);
  return {Outcome::kDone, {request.card}};
}

CommandResult RestoreSaveAt(FileSystem& fs, const SaveEditRequest& request, CommandOutput& out) {
  // A name means the deleted save of that name, though one in use has it.
  CardSave save;
  if (Refusal refusal = EditSaveAt(fs, request.card, EditWait(out, request.card), request.save,
                                   NameMeans::kDeletedFirst, "the save was being brought back",
                                   RestoreSave, &save, OpenElsewhereFor(request.even_if_open));
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  out.Say(TerminalText(request.card) + " block " + std::to_string(save.blocks[0]) +
          ": restored \"" + save.file_name + "\" (" + BlocksText(save.blocks) + ")");
  return {Outcome::kDone, {request.card}};
}

}  // namespace card_ferry

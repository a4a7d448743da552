// Writing the DexDrive comment of a save, in the DexDrive card's header:
// the one container that has a place for one.
#include "card_commands/card_commands.h"
#include "card_commands/card_io.h"
#include "card_commands/save_lookup.h"
#include "memory_card/card_text.h"

namespace card_ferry {

CommandResult CommentSaveAt(FileSystem& fs, const CommentRequest& request, CommandOutput& out) {
  CardSave save;
  const Refusal refusal =
      EditCardAt(fs, request.card, EditWait(out, request.card), "the comment was being written",
                 [&](CardFile* card) {
                   // No save of any name can be given a comment where there is no
                   // place for one, so that is said first.
                   if (Refusal no_place = RefuseDexDriveComments(*card); !no_place.ok())
                     return no_place;
                   const CardCheck check = CheckCard(card->image, CheckDepth::kStructure);
                   const CardSave* found = nullptr;
                   if (Refusal none = FindSave(check, request.save, &found); !none.ok())
                     return none;
                   save = *found;
                   return SetDexDriveComment(card, found->blocks[0], request.text);
                 },
                 OpenElsewhereFor(request.even_if_open));
  if (!refusal.ok()) return out.End(request.card, refusal);
  const std::string said = request.text.empty() ? "cleared" : "set to \"" + request.text + "\"";
  out.Say(TerminalText(request.card) + " block " + std::to_string(save.blocks[0]) +
          ": the DexDrive comment of \"" + save.file_name + "\" " + said);
  return {Outcome::kDone, {request.card}};
}

}  // namespace card_ferry

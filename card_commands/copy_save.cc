// Copying a save: one save from a card onto another, whatever kinds of card
// files they are. The target card is written once, with the safe write.
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/card_io.h"
#include "card_commands/save_lookup.h"
#include "memory_card/card_text.h"

namespace card_ferry {

CommandResult CopySave(FileSystem& fs, const CopyRequest& request, CommandOutput& out) {
  // All of it under the target card's lock: the target is read there
  // first, so that one that cannot be written is refused before the save is
  // even looked for, and no other cardferry's write of it ever meets a
  // read. What is wrong with the source is said of the source.
  SingleSave save;
  int first_block = 0;
  Refusal source_refusal;
  std::vector<int> blocks;
  const auto put = [&](CardFile* card) {
    source_refusal = TakeFromCardAt(fs, request.source_card, request.save, &save, &first_block);
    if (!source_refusal.ok()) return source_refusal;
    if (Refusal refusal = PutSave(&card->image, save, request.replace, &blocks); !refusal.ok()) {
      return refusal;
    }
    for (int block : blocks) ClearDexDriveComment(card, block);
    return Refusal();
  };
  if (Refusal refusal = EditCardAt(fs, request.target_card, EditWait(out, request.target_card),
                                   "the save was being put on it", put,
                                   OpenElsewhereFor(request.even_if_open));
      !refusal.ok()) {
    return out.End(source_refusal.ok() ? request.target_card : request.source_card, refusal);
  }
  out.Say(TerminalText(request.source_card) + " block " + std::to_string(first_block) + " -> " +
          TerminalText(request.target_card) + ", " + BlocksText(blocks));
  return {Outcome::kDone, {request.target_card}};
}

}  // namespace card_ferry

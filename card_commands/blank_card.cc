// A new blank card: formatted, in the container that its name's extension
// (or the format asked for) gives, written with the safe write; an existing
// file is kept unless replacing it is asked for.
#include <memory>

#include "card_commands/card_commands.h"
#include "card_commands/card_io.h"
#include "card_commands/format_of_name.h"
#include "card_commands/path_text.h"
#include "card_containers/card_file.h"
#include "memory_card/card_text.h"
#include "memory_card/save_edits.h"

namespace card_ferry {

CommandResult MakeBlankCard(FileSystem& fs, const NewCardRequest& request, CommandOutput& out) {
  FormatChoice choice;
  if (Refusal refusal = FormatForNewCard(request.card, request.format, &choice); !refusal.ok()) {
    out.Fail(request.card, refusal);
    return {Outcome::kUsage, {}};
  }
  Bytes file;
  if (Refusal refusal = WrapCard(*choice.container, FormatCard(), nullptr, &file);
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  // A card replaced is replaced under its edit lock, as a conversion
  // replaces one, so that no edit of it is in progress meanwhile.
  if (Refusal refusal =
          WriteCardFileAt(fs, request.card, file, request.force, EditWait(out, request.card));
      !refusal.ok()) {
    return out.End(request.card, refusal);
  }
  out.Say(TerminalText(request.card) + ": a new blank card (" + std::string(choice.format->name) +
          ")");
  return {Outcome::kDone, {request.card}};
}

}  // namespace card_ferry

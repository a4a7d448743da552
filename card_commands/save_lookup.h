// Finding the save that a command line names on a card, and taking it off:
// shared by the commands that read one save (export, copy) and those that
// delete one and bring it back.
#ifndef CARD_COMMANDS_SAVE_LOOKUP_H_
#define CARD_COMMANDS_SAVE_LOOKUP_H_

#include <functional>
#include <string>

#include "card_commands/card_io.h"
#include "memory_card/card_check.h"
#include "memory_card/refusal.h"
#include "memory_card/single_save.h"
#include "platform/file_system.h"

namespace card_ferry {

// Which of the saves of one name a name means first.
enum class NameMeans {
  kInUseFirst,    // a save in use before a deleted one that can be brought back
  kDeletedFirst,  // a deleted one that can be brought back before a save in use
};

// The save that text names: a first block ("7"), or a name as check shows
// it, the save in use first unless means says otherwise; then a deleted one
// that can be brought back, and last one that cannot (which TakeSave then
// refuses, with the reason). *found points into check.
Refusal FindSave(const CardCheck& check, const std::string& text, const CardSave** found,
                 NameMeans means = NameMeans::kInUseFirst);

// The save that which names, taken off the card in the file at path, and
// its first block there.
Refusal TakeFromCardAt(FileSystem& fs, const std::string& path, const std::string& which,
                       SingleSave* save, int* first_block);

// An edit of one save of the card at path, under the card's lock
// (EditCardAt): the save that which names (as FindSave takes it, with
// means) is found on the card as it is read, and change is made to the
// card's image at its first block. *found gets the save as it was found.
using SaveChange = std::function<Refusal(CardImage* card, int first_block)>;
Refusal EditSaveAt(FileSystem& fs, const std::string& path, const LockWait& wait,
                   const std::string& which, NameMeans means, const std::string& doing,
                   const SaveChange& change, CardSave* found,
                   OpenElsewhere open_elsewhere = OpenElsewhere::kRefuse);

}  // namespace card_ferry

#endif  // CARD_COMMANDS_SAVE_LOOKUP_H_

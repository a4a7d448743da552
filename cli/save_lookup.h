// Finding the save that a command line names on a card, and taking it off:
// shared by the commands that read one save (export, copy).
#ifndef CLI_SAVE_LOOKUP_H_
#define CLI_SAVE_LOOKUP_H_

#include <string>

#include "memory_card/card_check.h"
#include "memory_card/refusal.h"
#include "memory_card/single_save.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

// The save that text names: a first block ("7"), or a name as check shows
// it. A name means a save in use before a deleted one that can be brought
// back. *found points into check.
Refusal FindSave(const CardCheck& check, const std::string& text, const CardSave** found);

// The save that which names, taken off the card in the file at path, and
// its first block there.
Refusal TakeFromCardAt(FileSystem& fs, const std::string& path, const std::string& which,
                       SingleSave* save, int* first_block);

}  // namespace card_ferry::cli

#endif  // CLI_SAVE_LOOKUP_H_

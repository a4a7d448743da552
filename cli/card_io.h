// Reading a card from a path and writing one back to a path: the one place
// where the commands that take cards apart meet the file system. Splitting a
// file's bytes into container and card is card_containers/card_file.h's.
#ifndef CLI_CARD_IO_H_
#define CLI_CARD_IO_H_

#include <string>

#include "card_containers/card_file.h"
#include "memory_card/refusal.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

// Reads any file whole into *bytes, with room behind it for the largest
// container header.
Refusal ReadFileAt(FileSystem& fs, const std::string& path, Bytes* bytes);

// Reads the card file at path, of any container that cardferry knows.
Refusal ReadCardAt(FileSystem& fs, const std::string& path, CardFile* card);

// Reads the card file at path to change it: a card in a container that
// cardferry does not write is refused for that first, before anything else
// about the change is weighed.
Refusal ReadCardToChangeAt(FileSystem& fs, const std::string& path, CardFile* card);

// Writes the card's image in the container it was read from, with the safe
// write: path holds its old bytes or exactly the new ones. A container that
// cardferry does not write is refused with its reason, and nothing is
// written.
Refusal WriteCardAt(FileSystem& fs, const std::string& path, const CardFile& card);

}  // namespace card_ferry::cli

#endif  // CLI_CARD_IO_H_

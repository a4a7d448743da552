// Reading a card file into its container and card image, and writing the
// image back into a file of the same container: the one place where the
// commands that take cards apart meet the file system. The containers
// themselves are card_containers/card_file.h.
#ifndef CLI_CARD_FILE_H_
#define CLI_CARD_FILE_H_

#include <optional>
#include <string>

#include "card_containers/card_file.h"
#include "card_conversion/card_image.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

// The card, or why it could not be read, as a sentence for a person.
struct CardFileRead {
  std::optional<CardFile> card;
  std::string failure;
};

// Reads a file of any container that cardferry knows.
CardFileRead ReadCardFile(FileSystem& fs, const std::string& path);

// Writes the card's image in the container it was read from, with the safe
// write: path holds its old bytes or exactly the new ones. Empty on success,
// else why not; a container that cardferry does not write is refused with
// its reason, and nothing is written.
std::string WriteCardFile(FileSystem& fs, const std::string& path, const CardFile& card);

// Reads any file whole, with room behind it for the largest container
// header; empty failure on success.
std::string ReadFile(FileSystem& fs, const std::string& path, CardImage* bytes);

}  // namespace card_ferry::cli

#endif  // CLI_CARD_FILE_H_

// Reading a card file into its container and card image, and wrapping a
// card image in a container: the two entry points that every command uses
// which reads or writes a whole card file (check, convert, and any command
// that takes saves from one card file to another). The container is found
// from the bytes alone; a file's name plays no part in it.
#ifndef CARD_CONTAINERS_CARD_FILE_H_
#define CARD_CONTAINERS_CARD_FILE_H_

#include <string>
#include <vector>

#include "card_containers/card_containers.h"
#include "memory_card/refusal.h"

namespace card_ferry {

// Something worth telling about a file's header, and not wrong.
enum class NoteKind {
  kZeroedHeader,          // a header of zeros, taken by the file's size
  kSignatureNotChecked,   // a signature only the console can check
  kDirectoryCopyDiffers,  // the DexDrive header's copy of the directory is stale
  kComment,               // a DexDrive comment on a block
};

struct ContainerNote {
  NoteKind kind;
  int block;         // the data block it concerns; 0 for none
  std::string text;  // one sentence for a person
};

// One card file taken apart. The image is a value of its own: the caller
// may move it out, and what is left still says where it came from.
struct CardFile {
  // The container found; null when the bytes are none that cardferry knows.
  const Container* container = nullptr;
  // The bytes in front of the image: the container's header, empty for a
  // raw card. For a file of no known container, the header of the container
  // that it looks like, when a card follows where that header would end.
  Bytes header;
  // Every byte after the header, whatever its length.
  CardImage image;
  // Worth telling and not wrong: a DexDrive header of zeros, a signature
  // that is not checked, DexDrive comments.
  std::vector<ContainerNote> notes;
  // Why a file that looks like a container is not taken as one, one
  // sentence each. Only for a file of no known container.
  std::vector<std::string> problems;
};

// The container that the bytes of a file are taken as, the one that
// SplitCardFile finds; null when they are none that cardferry knows.
const Container* FindContainer(const Bytes& file);

// Splits the bytes of a card file into its container, header and card
// image. Takes them by value and strips the header in place, so that a
// caller who moves the file in keeps one copy of the card, with the file's
// spare capacity behind it.
CardFile SplitCardFile(Bytes file);

// The bytes of a file of the container holding the image, in *file; or why
// not: a container that needs a console's key is never written, and the
// container's own header may refuse the card (a DexDrive file only holds a
// whole card). source is the file the card was read from (only its
// container and header are read, so its image may have been moved out), or
// null. When the image has spare capacity for the header, it goes in front
// without a second buffer.
Refusal WrapCard(const Container& container, CardImage image, const CardFile* source, Bytes* file);

// The bytes of a card file that an edit changed in place (a save put on it,
// deleted or brought back), in the container it was read from: as WrapCard
// writes them, but a DexDrive header stays as the file had it, the bytes of
// no known use and the comments (as the edit left them) included, its copy
// of the directory following the card; a header of zeros stays zeros. So an
// edit and the edit back (a delete, then a restore) give the file back byte
// for byte, unless its header's copy of the directory was stale: the first
// edit writes that copy right, as it must follow the card from then on (the
// card does not tell which of its frames' copies were stale before).
Refusal WrapEditedCard(const CardFile& edited, Bytes* file);

// Empties the DexDrive comment of a data block (1 to 15), so that a save put
// there does not take on the comment of the one before it. Nothing for a
// file of any other container.
void ClearDexDriveComment(CardFile* card, int block);

// The DexDrive comment of a data block (1 to 15) up to its first NUL; empty
// when the file is no DexDrive file or the comment is empty.
std::string DexDriveComment(const CardFile& file, int block);

}  // namespace card_ferry

#endif  // CARD_CONTAINERS_CARD_FILE_H_

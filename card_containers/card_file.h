// Reading a card file into its container and card image, and wrapping a
// card image in a container: the two entry points that every command uses
// which reads or writes a whole card file (check, convert, and any command
// that takes saves from one card file to another). The container is found
// from the bytes alone; a file's name plays no part in it.
#ifndef CARD_CONTAINERS_CARD_FILE_H_
#define CARD_CONTAINERS_CARD_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "card_containers/card_containers.h"
#include "memory_card/refusal.h"

namespace card_ferry {

// Something worth telling about a file's header, and not wrong.
enum class NoteKind {
  kZeroedHeader,          // a header of zeros, taken by the file's size
  kCutCard,               // a DexDrive card cut after its last block in use, read whole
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
  // Worth telling and not wrong: a DexDrive header of zeros, a DexDrive
  // card cut short, DexDrive comments.
  std::vector<ContainerNote> notes;
  // A DexDrive card cut after the last block in use, as save archives keep
  // them: the blocks that the file lacks, free on the card's own directory,
  // are added to the image as free, formatted blocks (zeros), and this many
  // bytes of it are not the file's. 0 for every other file.
  std::size_t added_bytes = 0;
  // A cut DexDrive card whose directory gives a block that the file lacks
  // to a save (in use or deleted): the first such block, which no reading
  // can bring back; the card is not taken as a whole one, and neither
  // converted nor changed. 0 for every other file.
  int missing_block_of_save = 0;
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
// spare capacity behind it. A DexDrive card cut short is made whole, as
// added_bytes says.
CardFile SplitCardFile(Bytes file);

// Why the card in the file cannot be converted or changed as a whole card:
// a cut DexDrive card that lacks blocks of a save (kCutCardLacksBlocks).
// Ok for every other file.
Refusal RefuseCutCard(const CardFile& card);

// The file's bytes as they are, header and image, without what was added
// to a cut card: for the check of a signature over the whole file.
Bytes FileBytes(const CardFile& card);

// The bytes of a file of the container holding the image, in *file; or why
// not: a container whose header is not known well enough is never written,
// the container's own header may refuse the card (a DexDrive or PSP file
// only holds a whole card), and a signed container's file is signed
// (kSignatureFailed when the platform's cryptography cannot). source is the file the card was read from (only its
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

// The longest DexDrive comment: the 256 bytes that the header gives each
// data block, less the 00h that ends it, so that a reader that reads up to
// the 00h stops inside the comment's own bytes.
inline constexpr std::size_t kMaxDexDriveCommentLength = kDexDriveCommentSize - 1;

// Why the file keeps no DexDrive comment (kNoPlaceForComment): only a
// DexDrive card has a place for one, in its header. Ok for a DexDrive card.
Refusal RefuseDexDriveComments(const CardFile& card);

// Gives the save that begins in first_block the DexDrive comment text, in
// the comment of its first block, where check shows it: the text, then 00h
// to the end of the comment's 256 bytes; an empty text clears it. Nothing
// else in the file changes (the comments of the save's other blocks stay).
// The references describe the comments as ASCII text padded with 00h, so
// text is printable ASCII (20h-7Eh, kCommentNotText with the first other
// character) of at most kMaxDexDriveCommentLength bytes (kCommentTooLong),
// and never cut. Refused too, and the file not changed: a file that is no
// DexDrive card (RefuseDexDriveComments), a card whose structure is damaged
// or no save beginning there (as for delete), a deleted save that cannot be
// brought back (kNotRestorable), and the comment the save has already
// (kAlreadyCommented).
Refusal SetDexDriveComment(CardFile* card, int first_block, const std::string& text);

}  // namespace card_ferry

#endif  // CARD_CONTAINERS_CARD_FILE_H_

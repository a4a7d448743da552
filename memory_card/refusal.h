// Why something asked of a card, a save or a card file cannot be done: one
// kind, and the details that a sentence about it needs. Every layer that
// can say no says it with a Refusal, and card_wording.h words it, once,
// for cardferry and the web page alike; a file-system failure travels
// inside one as its Status.
#ifndef MEMORY_CARD_REFUSAL_H_
#define MEMORY_CARD_REFUSAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "memory_card/card_check.h"
#include "platform/status.h"

namespace card_ferry {

enum class RefusalKind {
  kNone,
  // Reading and writing files.
  kReadFailed,   // status: the file could not be read
  kWriteFailed,  // status: the file could not be written
  kEmptyFile,    // the file holds no bytes
  kCardLocked,   // size: the seconds waited for another cardferry that is changing the card
  kCardChangedMeanwhile,  // text: what was being done; another program wrote the card meanwhile;
                          // count 1: it wrote the replaced card as the new one was put in place,
                          // and that card was put back (status: why it could not be, if not)
  kCardOpenElsewhere,     // text: the programs that hold the card open, with their processes
  // Card files and their containers.
  kWrongFormat,             // the bytes are no card file of a known container
  kAlreadyInFormat,         // text: the format's name; a conversion would change nothing
  kContainerNotWritable,    // text: the container's reason, from the table of containers
  kNeedsWholeCard,          // text: the container's name; size: the card's length
  kNoCardBehindHeader,      // size: the header's length; nothing follows it
  kCutCardLacksBlocks,      // block: a block of a save that a cut DexDrive file lacks;
                            // size: the card's length in the file
  kSignatureFailed,         // text: what was to be signed, "PSP / PS Vita card"; the
                            // platform's cryptography could not make the signature
  // A save taken off a card (block: its first block).
  kNotRestorable,    // a deleted save that cannot be brought back whole: loss says why,
                     // other_block the block and other_save the save it names; for
                     // kSizeDiffers count the blocks of its chain, size its size in bytes
  kChainDamaged,     // the save's chain of blocks is damaged
  kBlockBeyondCard,  // other_block: a block of it beyond the end of the card
  kNoTitleFrame,     // its first block does not begin with "SC"
  kNameNotSaveName,  // its name is not 1 to 20 characters of plain text
  // A single-save file read, and written.
  kNotASave,             // size: the file's length; text: the layouts, none of which it fits
  kHeaderWithoutName,    // the header holds no name a card takes
  kDeclaredSizeDiffers,  // size: the directory frame's size; count: the bytes of blocks
  kRawNameNotSaveName,   // a raw save's file name is no name a card takes
  kRawNotWholeBlocks,    // size: the file's length; its title frame gives no blocks either
  kRawLongerThanTitle,   // size: the file's length; count: the blocks its title frame gives
  kSaveNotWholeBlocks,   // a save to be written is not whole blocks
  kIsCard,               // the file is a whole card
  kNameOfNamedSave,      // text: the layout's short name; a name was given for a save that
                         // carries its own
  // A save put on a card.
  kDamagedCard,  // warning: the check's finding about the card's structure
  kSameName,     // text: the save's name; block: the first block of the one on the card
  kNothingPut,   // a file to put on the card could not be read, and so nothing was
  kNoRoom,       // text: the save's name; count: its blocks; size: the blocks there is room for
  // A save named on a card's command line.
  kNoSaveInBlock,      // text: the block as given
  kNoSaveNamed,        // text: the name as given
  kSeveralSavesNamed,  // text: the name; blocks: their first blocks
  // A card edited in place: a save deleted or brought back (block: the
  // save's first block), a blank card made.
  kDamagedCardNotChanged,  // warning: the check's finding about the card's structure
  kAlreadyDeleted,         // the save is deleted already
  kNotDeleted,             // the save is in use, so there is nothing to bring back
  kNameInUse,              // text: the name as check shows it; other_block: the save in use
  kNoFormatInName,         // text: the extensions of the formats that are written
  // A save given a new name (block: the save's first block).
  kNewNameNotSaveName,    // text: the name as given; not 1 to 20 characters of plain text
  kNewNameUnknownRegion,  // text: the name as given; it begins with no region code
  kAlreadyNamed,          // text: the name, which the save has already
  kNewNameInUse,          // text: the name; other_block: the save in use that has it
  // A save's DexDrive comment written (block: the save's first block).
  kNoPlaceForComment,  // text: what the file is, "a VGS card"; only a DexDrive file keeps one
  kCommentNotText,     // text: the first character of it that is not plain text
  kCommentTooLong,     // size: its length in bytes; count: the most that a comment holds
  kAlreadyCommented,   // text: the comment, which the save has already (empty: it has none)
  // Saves gathered from many files onto new cards (merge, split).
  kSavesDiffer,          // text: the name; other: where the save of that name taken first is
  kTooManyCardsForGame,  // text: the game; count: the cards its saves need; size: the cards
                         // the layout keeps for a game; other: the layout's name
  kFolderNotMade,        // status: why the folder could not be made
};

class [[nodiscard]] Refusal {
 public:
  Refusal() = default;
  explicit Refusal(RefusalKind kind) : kind_(kind) {}

  static Refusal Read(Status status) { return WithStatus(RefusalKind::kReadFailed, status); }
  static Refusal Write(Status status) { return WithStatus(RefusalKind::kWriteFailed, status); }

  bool ok() const { return kind_ == RefusalKind::kNone; }
  RefusalKind kind() const { return kind_; }

  // The details; each kind above says which it fills.
  Status status;
  std::string text;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  int block = 0;
  int other_block = 0;
  std::vector<int> blocks;
  std::optional<CardWarning> warning;
  std::string other;  // another file, or a save in one, that the sentence names
  ChainLoss loss = ChainLoss::kNone;
  int other_save = 0;

 private:
  static Refusal WithStatus(RefusalKind kind, Status s) {
    Refusal refusal(kind);
    refusal.status = s;
    return refusal;
  }

  RefusalKind kind_ = RefusalKind::kNone;
};

}  // namespace card_ferry

#endif  // MEMORY_CARD_REFUSAL_H_

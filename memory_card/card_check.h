// Reads the layout of a memory card image (memory_card/card_layout.h) and
// says what is on it and what looks wrong, as a value: nothing here changes a
// card, no verdict of it stops a conversion, and the words for a person are
// memory_card/card_wording.h's.
#ifndef MEMORY_CARD_CARD_CHECK_H_
#define MEMORY_CARD_CARD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_card/card_layout.h"
#include "memory_card/title_frame.h"

namespace card_ferry {

enum class CardProblem {
  kNotWholeCard,         // the image is not 131072 bytes long
  kMissingCardFrame,     // frame 0 does not begin with "MC"
  kHeaderFrameNotBlank,  // frame 0 has bytes other than zero after "MC"
  kBadChecksum,          // a header-block frame's bytes do not XOR to zero
  kUnknownBlockState,    // a directory frame's state byte is none of the known
  kUnusableBlock,        // the directory marks a block as unusable
  kBrokenSector,         // the card lists a sector as broken
  kLastBlockLinksOn,     // a block marked last links on to another
  kLinkToNoBlock,        // a link names no block at all
  kLinkBeyondCard,       // a link names a block beyond the end of the image
  kLinkToWrongBlock,     // a link names a block that is not a middle or last block
  kLinkLoop,             // a chain comes back to a block it already passed
  kSharedBlock,          // a block is linked into two saves
  kChainEndsEarly,       // a chain ends at a block that is not marked last
  kSizeNotWholeBlocks,   // the size a save gives is not a whole number of blocks
  kSizeMismatch,         // the size a save gives does not match its chain
  kOrphanBlock,          // a block marked in use belongs to no save
  kNameUnterminated,     // a save's name fills its whole field, without its 00h
  kNameMissing,          // a save has no name
  kNameNotText,          // a save's name holds bytes that are not plain text
  kUnknownRegion,        // a save's name does not begin with BI, BA or BE
  kNoTitleFrame,         // a save's first block does not begin with "SC"
  kBadIconFlag,          // a title frame's icon flag is none of 11h, 12h and 13h
  kBadTitleBlockCount,   // a title frame's number of blocks is not 1 to 15
};

// One thing wrong, with what a sentence about it needs; which of the fields
// a problem fills is said beside each.
struct CardWarning {
  CardProblem problem;
  // The block or header frame it concerns; -1 for the whole file.
  int block = -1;
  // The first block of the save it concerns; 0 when it concerns no save.
  int save = 0;
  // Links: the block it leads to (kLinkBeyondCard, kLinkToWrongBlock,
  // kLinkLoop, kLastBlockLinksOn when it names one); kSharedBlock: the
  // first block of the other save.
  int other_block = 0;
  // The figure found: the image's size (kNotWholeCard), a checksum byte, a
  // state byte (also kLinkToWrongBlock's target's), a link as stored, a
  // broken sector, a count of stray bytes, a declared size, an icon flag, a
  // title frame's block count.
  std::uint64_t found = 0;
  // What belongs there: the checksum byte the frame needs, the blocks of a
  // save's chain (kSizeMismatch).
  std::uint64_t expected = 0;
  // kUnknownRegion: the region code as read.
  std::string code;

  // The card's blocks it concerns, for a report: the block of a directory
  // frame or a chain, with the block a link leads to or the other save of a
  // shared block; block 0 for the header block's own frames.
  std::vector<int> Blocks() const;
};

// Why a deleted save cannot be brought back whole: what became of the
// blocks its chain leads through. Which of them a save holds is the
// chain's, as the directory's links (or, for links that were cut, its size
// and its blocks' states) give it.
enum class ChainLoss {
  kNone,               // nothing: it is restorable, or a save in use
  kUsedByDeleted,      // block: one of its chain that the whole chain of a save deleted
                       // since holds (other_save: that save's first block)
  kUsedBySaveInUse,    // block: one its chain leads to that a save in use holds (other_save:
                       // that save's first block; 0 when the block belongs to no save)
  kSharedWithDeleted,  // block: one that its whole chain and the whole chain of another
                       // deleted save (other_save) both hold: which had it last the card
                       // does not say
  kBroken,             // block: the last block of its chain, after which the chain breaks
                       // off (it links to no block, or to one that is no middle or last
                       // block of a deleted save)
  kSizeDiffers,        // its chain, as the directory gives it, is not as long as its size
};

// One save: a first block and the chain that follows it.
struct CardSave {
  std::vector<int> blocks;          // the first block, then the chain in order
  bool deleted = false;             // marked deleted; its blocks count as free
  std::uint32_t declared_size = 0;  // bytes, from the first block's entry
  // The directory name, with every byte that is not printable ASCII written
  // as \xNN, and its parts: region code, product code and the game's own id.
  std::string file_name;
  std::string region_code;
  std::string product_code;
  std::string game_id;
  // The title frame at the start of the first block; none when that block
  // is beyond the end of the image.
  std::optional<TitleFrame> title_frame;
  // The chain ends where the directory says it ends (a last block, or a
  // first block that links nowhere) and is as long as the save's size says.
  // For a deleted save, also that the whole chain of no other deleted save
  // holds any of its blocks.
  bool complete = false;
  // A deleted save whose links were cut: its chain is taken from its size
  // and the states of the blocks after its first, which agree.
  bool chain_from_size = false;
  // For a deleted save that is not complete, why: see ChainLoss.
  ChainLoss loss = ChainLoss::kNone;
  int loss_block = 0;
  int loss_other_save = 0;

  // A deleted save whose blocks are all still there, as the directory left
  // them: it can be exported, and so brought back.
  bool Restorable() const { return deleted && complete; }
};

struct CardCheck {
  std::uint64_t image_size = 0;  // the whole image's length, also when only its start was read
  int directory_frames = 0;  // directory frames present in the image (up to 15)
  int bad_directory_checksums = 0;
  int free_blocks = 0;          // free and never used since formatting
  int deleted_blocks = 0;       // free, and left by a deleted save
  int used_blocks = 0;          // marked in use
  std::vector<CardSave> saves;  // in use and deleted, by first block
  std::vector<CardWarning> warnings;

  bool Healthy() const { return warnings.empty(); }
};

// How much of the card a check reads.
enum class CheckDepth {
  kWhole,      // everything: the directory, the chains, names and title frames
  kStructure,  // the directory and the chains alone: no title is decoded, and
               // names and title frames are not looked at
};

// Reads a card image, the bytes that the card file's container holds
// (card_containers/card_file.h finds them). Any bytes of any length are
// accepted; what is missing or wrong becomes a warning.
CardCheck CheckCard(const CardImage& image, CheckDepth depth = CheckDepth::kWhole);

// The same for an image of which only the start was read: image_length is
// the whole image's length, of which image holds the first bytes, at least
// a whole card's when there are more.
CardCheck CheckCard(const CardImage& image, CheckDepth depth, std::uint64_t image_length);

// The check of a single save by itself, as a file holds it: its name (from
// the directory frame of its first block) and its title frame, as the
// console reads them before it lists a save. The save comes back without
// blocks, its warnings (block -1, save 0) appended to *warnings.
CardSave CheckSaveFile(const std::uint8_t* directory_frame, const Bytes& blocks,
                       std::vector<CardWarning>* warnings);

// True for problems of the card's structure, its header block and its
// chains, which make any change of the card unsafe; false for those of the
// names and title frames of the saves on it.
bool IsStructuralProblem(CardProblem problem);

}  // namespace card_ferry

#endif  // MEMORY_CARD_CARD_CHECK_H_

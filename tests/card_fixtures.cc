/*
 * Builds memory card images for the tests: a blank formatted card, a standard card holding four
 * saves, and variants of it that are edited, damaged or cut short. FormattedCard lays down the
 * header block, AddSave writes saves onto it, and CardWithSaves joins the two as the base for the
 * variants. Header block frames end in a checksum, so a writer changes the frame first and calls
 * SealFrame last; the bad-checksum cases leave that call out. No state is shared: each card is
 * built afresh and returned by value.
 */
#include "tests/card_fixtures.h"

#include <algorithm>

namespace card_ferry::testing {
namespace {

constexpr std::size_t kFrame = 128;
// A block is 64 frames, so block 1 starts at frame 64.
constexpr std::size_t kBlock = 8192;

// Directory frame fields (offsets within the frame).
constexpr std::size_t kState = 0x00;
constexpr std::size_t kSize = 0x04;  // 32-bit little-endian
// Holds the next block's number less one: a link of 4 leads to block 5.
constexpr std::size_t kNext = 0x08;  // 16-bit little-endian, 0xFFFF for none
constexpr std::size_t kName = 0x0A;  // to 0x1E, NUL-terminated

// Title frame fields.
constexpr std::size_t kIconFlag = 0x02;
constexpr std::size_t kBlockCount = 0x03;
constexpr std::size_t kTitle = 0x04;    // to 0x43
// The 32 bytes run from 0x60 to 0x7F, the end of the frame.
constexpr std::size_t kPalette = 0x60;  // 16 colours of 16 bits

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  // Writing byte by byte gives the same image whatever the host's byte order, and needs no
  // alignment. 24576 (0x6000) becomes 00 60 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Changes a directory frame and seals it again, so that only the change
// itself is wrong.
template <typename Change>
CardImage Changed(int frame, Change change) {
  CardImage card = CardWithSaves();
  change(FrameBytes(card, frame));
  SealFrame(card, frame);
  return card;
}

// Changes the title frame of a save; no checksum covers it.
template <typename Change>
CardImage TitleChanged(int first_block, Change change) {
  CardImage card = CardWithSaves();
  change(TitleFrameBytes(card, first_block));
  return card;
}

CardImage Truncated(std::size_t size) {
  CardImage card = CardWithSaves();
  // Also used to lengthen: LongCard asks for ten bytes more than a whole card.
  card.resize(size);
  return card;
}

void SetName(std::uint8_t* frame, const std::string& name) {
  // Clears all 21 name bytes, 0x0A to 0x1E, so that a shorter name leaves no tail of the old one.
  std::fill(frame + kName, frame + 0x1F, 0);
  // A name of up to 20 bytes keeps a NUL after it; one of 21 fills the field with none, which the
  // UnterminatedName case relies on. Anything longer would spill into the bytes after the field.
  std::copy(name.begin(), name.end(), frame + kName);
}

}  // namespace

// Frame N of the directory describes data block N, so callers pass a block number here as it is.
// The frame must lie inside the card, and the pointer holds only until the image is resized.
std::uint8_t* FrameBytes(CardImage& card, int frame) {
  return card.data() + static_cast<std::size_t>(frame) * kFrame;
}

void SealFrame(CardImage& card, int frame) {
  std::uint8_t* bytes = FrameBytes(card, frame);
  std::uint8_t x = 0;
  // Stops before byte 127, so an old checksum never enters the new one and sealing twice changes
  // nothing. A free entry gives A0 ^ FF ^ FF = A0.
  for (std::size_t i = 0; i + 1 < kFrame; ++i) x = static_cast<std::uint8_t>(x ^ bytes[i]);
  bytes[kFrame - 1] = x;
}

CardImage FormattedCard() {
  CardImage card(kCardBytes, 0x00);
  std::uint8_t* header = FrameBytes(card, 0);
  header[0] = 'M';
  header[1] = 'C';
  SealFrame(card, 0);
  for (int frame = 1; frame <= 15; ++frame) {
    std::uint8_t* entry = FrameBytes(card, frame);
    entry[kState] = 0xA0;
    PutLe16(entry + kNext, 0xFFFF);
    SealFrame(card, frame);
  }
  // The six FF bytes cancel out in the XOR, so these frames are sealed with a checksum of 0.
  for (int frame = 16; frame <= 35; ++frame) {
    std::uint8_t* entry = FrameBytes(card, frame);
    PutLe32(entry, 0xFFFFFFFF);
    PutLe16(entry + kNext, 0xFFFF);
    SealFrame(card, frame);
  }
  // Copied after sealing, so frame 63 carries the checksum too. Later changes to frame 0 do not
  // reach it.
  std::copy(header, header + kFrame, FrameBytes(card, 63));
  return card;
}

// The block list must not be empty, since the title frame goes into blocks[0]. Blocks already in
// use are simply overwritten, which the reused-block cards depend on.
void AddSave(CardImage& card, const FixtureSave& save) {
  const std::uint8_t first = save.deleted ? 0xA1 : 0x51;
  for (std::size_t i = 0; i < save.blocks.size(); ++i) {
    const int block = save.blocks[i];
    std::uint8_t* entry = FrameBytes(card, block);
    const bool is_first = i == 0;
    const bool is_last = i + 1 == save.blocks.size();
    // The first-block test comes before the last-block one, so a save of one block gets 0x51 and
    // not 0x53. Three blocks in use get 51, 52, 53; deleted ones A1, A2, A3.
    entry[kState] = static_cast<std::uint8_t>(is_first ? first : is_last ? first + 2 : first + 1);
    // Only the first entry holds the size, and it covers the whole save: 3 blocks give 24576.
    PutLe32(entry + kSize, is_first ? static_cast<std::uint32_t>(save.blocks.size() * kBlock) : 0);
    // For blocks 6, 5 the entry of block 6 gets link 4 and that of block 5 gets 0xFFFF.
    PutLe16(entry + kNext, is_last ? 0xFFFF : static_cast<std::uint16_t>(save.blocks[i + 1] - 1));
    if (is_first) SetName(entry, save.name);
    SealFrame(card, block);
    // The j / 256 term shifts each run of 256 bytes by one; without it the pattern would repeat
    // every 256 bytes. Multiplying by 37, an odd number, gives each of the 15 blocks a different
    // start.
    for (std::size_t j = 0; j < kBlock; ++j) {
      card[static_cast<std::size_t>(block) * kBlock + j] =
          static_cast<std::uint8_t>(block * 37 + j * 11 + j / 256);
    }
  }
  // Must follow the loop above, whose pattern would otherwise overwrite the title and icon frames.
  std::uint8_t* title = TitleFrameBytes(card, save.blocks[0]);
  // Clears the title frame and room for three icon frames, so icon frames the save does not use
  // stay zero.
  std::fill(title, title + kFrame * 4, 0);
  title[0] = 'S';
  title[1] = 'C';
  title[kIconFlag] = static_cast<std::uint8_t>(0x10 + save.icon_frames);
  title[kBlockCount] = static_cast<std::uint8_t>(save.blocks.size());
  // More than 64 bytes would run past the title field.
  std::copy(save.title.begin(), save.title.end(), title + kTitle);
  // Each step adds 2 to all three 5-bit channels, so colour 15 is 0x7BDE, with 30 in each and no
  // carry between them.
  for (int i = 0; i < 16; ++i)
    PutLe16(title + kPalette + 2 * i, static_cast<std::uint16_t>(i * 0x0842));
  // Counts from 1 because frame 0 of the block is the title frame. The sum wraps at 256: frame 3
  // starts at C0h and ends at 3Fh.
  for (int f = 1; f <= save.icon_frames; ++f) {
    for (std::size_t j = 0; j < kFrame; ++j)
      title[kFrame * f + j] = static_cast<std::uint8_t>(j + 0x40 * f);
  }
}

CardImage WithSaveDeleted(CardImage card, const std::vector<int>& chain, bool deleted) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // A chain of one block counts as first, matching the states AddSave writes.
    const int place = i == 0 ? 1 : i + 1 == chain.size() ? 3 : 2;  // first, last, middle
    // Only the state changes; links, size and name stay, so a deleted chain can still be followed.
    // Deleting 6, 5 gives A1 and A3.
    FrameBytes(card, chain[i])[kState] = static_cast<std::uint8_t>((deleted ? 0xA0 : 0x50) + place);
    SealFrame(card, chain[i]);
  }
  return card;
}

std::vector<std::size_t> Differences(const CardImage& a, const CardImage& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

CardImage WithSaveNamed(CardImage card, int first_block, const std::string& name) {
  SetName(FrameBytes(card, first_block), name);
  SealFrame(card, first_block);
  return card;
}

CardImage WithLinksCut(CardImage card, const std::vector<int>& blocks) {
  for (int block : blocks) {
    // The state stays as it was, so a first or middle block now ends its chain too soon.
    PutLe16(FrameBytes(card, block) + kNext, 0xFFFF);
    SealFrame(card, block);
  }
  return card;
}

std::vector<EditCard> EditCards() {
  CardImage cut = CardWithSaves();
  // Frame 10 needs no cut later, as the last block already links to 0xFFFF.
  AddSave(cut, {{8, 9, 10}, "BASLUS-00003CUT", true});
  // The old save is deleted before the new one is added, so that block 5 ends up with the new
  // save's state and link. Frame 6 still links to block 5, which now leads on to block 9.
  CardImage reused = WithSaveDeleted(CardWithSaves(), {6, 5});
  AddSave(reused, {{8, 5, 9}, "BASLUS-00031NEW"});
  CardImage in_two = WithSaveDeleted(CardWithSaves(), {6, 5});
  // Block 5 is the last block of both chains here, so the old one, 6 to 5, still looks complete
  // once this save is deleted.
  AddSave(in_two, {{8, 9, 10, 11, 12, 13, 14, 15, 5}, "BASLUS-00031FILL"});
  return {{"LinksCut", WithLinksCut(cut, {8, 9})}, {"BlockReused", reused}, {"BlockInTwo", in_two}};
}

CardImage BlockBytes(const CardImage& card, const std::vector<int>& blocks) {
  CardImage bytes;
  for (int block : blocks) {
    const auto begin = card.begin() + static_cast<std::ptrdiff_t>(block * kBlock);
    bytes.insert(bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(kBlock));
  }
  return bytes;
}

std::uint8_t* TitleFrameBytes(CardImage& card, int first_block) {
  return card.data() + static_cast<std::size_t>(first_block) * kBlock;
}

CardImage CardWithSaves() {
  CardImage card = FormattedCard();
  // Blocks 8 to 15 stay free, and the edit and damage cards count on that when they add saves or
  // pick a free block.
  AddSave(card, {{1, 2, 3}, "BASLUS-00001GAME0001", false, "FF7/SAVE01/23:53"});
  AddSave(card, {{4}, "BESCES_00344SAVE", false, kFullWidthSaveOne, 2});
  AddSave(card, {{6, 5}, "BISLPS-01234DATA", false, kKanaAndKanji, 3});
  AddSave(card, {{7}, "BASLUS-00002OLD", true, "OLD"});
  return card;
}

CardImage CardWithABadChecksum() {
  CardImage card = CardWithSaves();
  // Flipping one bit of the checksum byte itself makes it wrong while the entry's fields stay
  // valid.
  FrameBytes(card, 2)[127] ^= 0x10;
  return card;
}

CardImage CardWithALostSave() {
  CardImage card = WithSaveDeleted(CardWithSaves(), {6, 5});
  // Frame 5 becomes the last block of the new save, while frame 6 keeps its deleted state and its
  // link to block 5.
  AddSave(card, {{8, 5}, "BASLUS-00031FILL"});
  return card;
}

// Cases on fields under a checksum go through Changed, which seals the frame again, so that
// kBadChecksum does not join the expected problems. A change that breaks a chain also lists the
// blocks it strands as orphans.
std::vector<DamagedCard> DamagedCards() {
  using P = CardProblem;
  return {
      {"MissingCardFrame",
       Changed(0, [](std::uint8_t* f) { f[0] = f[1] = 0; }),
       {{P::kMissingCardFrame, 0}}},
      {"HeaderChecksum",
       [] {
         CardImage c = CardWithSaves();
         FrameBytes(c, 0)[127] ^= 0x01;
         return c;
       }(),
       {{P::kBadChecksum, 0}}},
      {"HeaderNotBlank",
       Changed(0, [](std::uint8_t* f) { f[0x40] = 7; }),
       {{P::kHeaderFrameNotBlank, 0}}},
      {"DirectoryChecksum",
       [] {
         CardImage c = CardWithSaves();
         FrameBytes(c, 2)[127] ^= 0x10;
         return c;
       }(),
       {{P::kBadChecksum, 2}}},
      {"UnknownState",
       Changed(8, [](std::uint8_t* f) { f[kState] = 0x42; }),
       {{P::kUnknownBlockState, 8}}},
      {"UnusableBlock",
       Changed(9, [](std::uint8_t* f) { f[kState] = 0xFF; }),
       {{P::kUnusableBlock, 9}}},
      // The rest of the chain is cut off and so belongs to no save.
      {"LinkToNoBlock",
       Changed(1, [](std::uint8_t* f) { PutLe16(f + kNext, 0x0020); }),
       {{P::kLinkToNoBlock, 1}, {P::kOrphanBlock, 2}, {P::kOrphanBlock, 3}}},
      {"LinkToFreeBlock",
       Changed(2, [](std::uint8_t* f) { PutLe16(f + kNext, 8); }),
       {{P::kLinkToWrongBlock, 2}, {P::kOrphanBlock, 3}}},
      // Block 3 marked as a middle block that leads back to block 2.
      {"LinkLoop",
       Changed(3,
               [](std::uint8_t* f) {
                 // With its own state 0x53 this block would be the LastBlockLinksOn case instead
                 // of a loop.
                 f[kState] = 0x52;
                 PutLe16(f + kNext, 1);
               }),
       {{P::kLinkLoop, 3}}},
      {"ChainEndsEarly",
       Changed(2, [](std::uint8_t* f) { PutLe16(f + kNext, 0xFFFF); }),
       {{P::kChainEndsEarly, 2}, {P::kOrphanBlock, 3}}},
      {"LastBlockLinksOn",
       Changed(3, [](std::uint8_t* f) { PutLe16(f + kNext, 9); }),
       {{P::kLastBlockLinksOn, 3}}},
      {"SizeTooSmall",
       Changed(1, [](std::uint8_t* f) { PutLe32(f + kSize, 2 * 8192); }),
       {{P::kSizeMismatch, 1}}},
      {"SizeNotWholeBlocks",
       Changed(1, [](std::uint8_t* f) { PutLe32(f + kSize, 8000); }),
       {{P::kSizeNotWholeBlocks, 1}}},
      {"OrphanBlock",
       Changed(10, [](std::uint8_t* f) { f[kState] = 0x52; }),
       {{P::kOrphanBlock, 10}}},
      // The save in block 6 runs into block 2 of the first save; its own
      // last block 5 is left over.
      {"SharedBlock",
       Changed(6, [](std::uint8_t* f) { PutLe16(f + kNext, 1); }),
       {{P::kSharedBlock, 2}, {P::kOrphanBlock, 5}}},
      {"UnterminatedName",
       Changed(1, [](std::uint8_t* f) { SetName(f, "BASLUS-00001GAME00012"); }),  // 21 bytes
       {{P::kNameUnterminated, 1}}},
      {"NameNotText",
       Changed(1, [](std::uint8_t* f) { f[kName + 14] = 0x05; }),
       {{P::kNameNotText, 1}}},
      {"NoName", Changed(1, [](std::uint8_t* f) { SetName(f, ""); }), {{P::kNameMissing, 1}}},
      {"UnknownRegion",
       Changed(1, [](std::uint8_t* f) { f[kName + 1] = 'X'; }),
       {{P::kUnknownRegion, 1}}},
      // The console lists no save without "SC" or with another icon flag.
      {"NoTitleFrame",
       TitleChanged(4, [](std::uint8_t* t) { t[0] = 'M'; }),
       {{P::kNoTitleFrame, 4}}},
      {"IconFlagZero",
       TitleChanged(6, [](std::uint8_t* t) { t[kIconFlag] = 0x00; }),
       {{P::kBadIconFlag, 6}}},
      {"IconFlagFourFrames",
       TitleChanged(1, [](std::uint8_t* t) { t[kIconFlag] = 0x14; }),
       {{P::kBadIconFlag, 1}}},
      {"TitleBlockCountZero",
       TitleChanged(1, [](std::uint8_t* t) { t[kBlockCount] = 0; }),
       {{P::kBadTitleBlockCount, 1}}},
      {"TitleBlockCountSixteen",
       TitleChanged(4, [](std::uint8_t* t) { t[kBlockCount] = 16; }),
       {{P::kBadTitleBlockCount, 4}}},
      // Sector 70 is a frame of block 1.
      {"BrokenSector",
       Changed(16, [](std::uint8_t* f) { PutLe32(f, 70); }),
       {{P::kBrokenSector, 16}}},
      {"BrokenSectorListChecksum",
       [] {
         CardImage c = CardWithSaves();
         // Byte 5 lies outside the sector number in bytes 0 to 3, so the entry still names no
         // broken sector and only the checksum is wrong.
         FrameBytes(c, 17)[5] = 0x01;
         return c;
       }(),
       {{P::kBadChecksum, 17}}},
      {"ShortCard", Truncated(8192), {{P::kNotWholeCard, -1}}},
      {"LongCard", Truncated(kCardBytes + 10), {{P::kNotWholeCard, -1}}},
      // Frames 0 to 4 are whole: the first two saves are all there.
      {"CutInDirectory", Truncated(700), {{P::kNotWholeCard, -1}}},
      // Frames 0 to 2 are whole: block 2 links to the missing block 3.
      {"CutInChain", Truncated(384), {{P::kNotWholeCard, -1}, {P::kLinkBeyondCard, 2}}},
      {"NotACard",
       CardImage{'h', 'e', 'l', 'l', 'o'},
       {{P::kNotWholeCard, -1}, {P::kMissingCardFrame, 0}}},
      {"Empty", CardImage{}, {{P::kNotWholeCard, -1}, {P::kMissingCardFrame, 0}}},
  };
}

}  // namespace card_ferry::testing

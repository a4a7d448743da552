// Small memory cards for the tests, built from the card layout as it is
// documented: 16 blocks of 8192 bytes, 128-byte frames, frame 0 "MC", frames
// 1 to 15 the directory (state, size, next block, name, checksum), frames 16
// to 35 the broken-sector list; a save's first block begins with its title
// frame ("SC", icon flag, block count, Shift-JIS title, palette) and its
// icon frames. The offsets are written out here rather than taken from the
// code under test.
#ifndef TESTS_CARD_FIXTURES_H_
#define TESTS_CARD_FIXTURES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "card_image/card_image.h"
#include "memory_card/card_check.h"

namespace card_ferry::testing {

inline constexpr std::size_t kCardBytes = 131072;

// The 128 bytes of one frame of the header block.
std::uint8_t* FrameBytes(CardImage& card, int frame);

// Sets byte 127 of the frame so that all 128 bytes XOR to zero.
void SealFrame(CardImage& card, int frame);

// A card as formatting leaves it: "MC" frame, 15 free directory entries
// (state 0xA0, size 0, next 0xFFFF, checksum 0xA0), an empty broken-sector
// list, the test frame 63 a copy of frame 0, and data blocks of zeros.
CardImage FormattedCard();

struct FixtureSave {
  std::vector<int> blocks;  // data blocks 1 to 15, first block first
  std::string name;         // region code, product code, the game's id
  bool deleted = false;
  std::string title{};  // the title frame's bytes 04h-43h: Shift-JIS, at most 64
  int icon_frames = 1;  // 1 to 3, as the icon flag 11h to 13h says
};

// Writes the save's directory entries (states, size, links, name, sealed),
// fills its data blocks with bytes that differ from block to block, and
// puts a title frame and icon frames at the start of its first block: the
// palette's colour i is i * 0842h (a grey; colour 0 transparent), and byte
// j of icon frame f is (j + 40h * f) mod 256.
void AddSave(CardImage& card, const FixtureSave& save);

// The card with the directory frames of a save's chain (first block
// first) marked deleted, as the console deletes (first A1h, middle A2h,
// last A3h), or in use again (51h, 52h, 53h), each frame sealed again;
// every other byte as it was.
CardImage WithSaveDeleted(CardImage card, const std::vector<int>& chain, bool deleted = true);

// The card with the name (bytes 0Ah-1Eh) of the directory frame of
// first_block set to name, padded with 00h, and that frame sealed again;
// every other byte as it was.
CardImage WithSaveNamed(CardImage card, int first_block, const std::string& name);
// The card with the links of these blocks' directory frames cut (next
// block FFFFh), as some programs delete a save, each frame sealed again.
CardImage WithLinksCut(CardImage card, const std::vector<int>& blocks);

// The bytes of data blocks, one after the other (block N at N * 8192).
CardImage BlockBytes(const CardImage& card, const std::vector<int>& blocks);

// The offsets at which two images differ, up to the end of the shorter.
std::vector<std::size_t> Differences(const CardImage& a, const CardImage& b);

// The title frame of the save whose first block is given.
std::uint8_t* TitleFrameBytes(CardImage& card, int first_block);

// Titles in Shift-JIS, as the code tables give them.
inline const std::string kFullWidthSaveOne =  // "ＳＡＶＥ　１", a full-width space inside
    "\x82\x72\x82\x60\x82\x75\x82\x64\x81\x40\x82\x50";
inline const std::string kKanaAndKanji =  // "データ漢字"
    "\x83\x66\x81\x5B\x83\x5E\x8A\xBF\x8E\x9A";

// The card used wherever a card with saves is needed:
//   blocks 1-3  BASLUS-00001GAME0001  (America, 3 blocks, "FF7/SAVE01/23:53")
//   block  4    BESCES_00344SAVE      (Europe, 1 block, kFullWidthSaveOne, 2 icon frames)
//   blocks 6, 5 BISLPS-01234DATA      (Japan, 2 blocks, chain out of order,
//                                      kKanaAndKanji, 3 icon frames)
//   block  7    BASLUS-00002OLD       (deleted, "OLD")
// so 6 blocks are in use, 1 deleted and 8 free.
CardImage CardWithSaves();

// CardWithSaves() with a wrong checksum in the directory frame of block 2,
// a damage of the card's structure that every edit refuses.
CardImage CardWithABadChecksum();

// CardWithSaves() with the save in blocks 6, 5 deleted, and block 5 taken
// since by a save put on the card in blocks 8, 5 ("BASLUS-00031FILL"): the
// deleted save cannot be brought back.
CardImage CardWithALostSave();
// Cards made from CardWithSaves on which a delete or a restore has to
// decide what a deleted save's chain is:
//   LinksCut       blocks 8, 9, 10 BASLUS-00003CUT, deleted, its links cut
//   BlockReused    the save in blocks 6, 5 deleted, and blocks 8, 5, 9 taken
//                  since by BASLUS-00031NEW, in use: deleting it leaves the
//                  old save's chain running into its blocks
//   BlockInTwo     the save in blocks 6, 5 deleted, and blocks 8-15, 5 taken
//                  since by BASLUS-00031FILL, in use: deleting it leaves two
//                  whole deleted chains that both end in block 5
struct EditCard {
  std::string name;
  CardImage bytes;
};
std::vector<EditCard> EditCards();

// One kind of damage, made from CardWithSaves, and what a check must say
// about it: every warning as (problem, block or frame; -1 for the file).
struct DamagedCard {
  std::string name;
  CardImage bytes;
  std::vector<std::pair<CardProblem, int>> expected;
};
std::vector<DamagedCard> DamagedCards();

}  // namespace card_ferry::testing

#endif  // TESTS_CARD_FIXTURES_H_

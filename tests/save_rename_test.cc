#include "memory_card/save_rename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_card/card_wording.h"
#include "memory_card/save_edits.h"
#include "tests/card_fixtures.h"

namespace card_ferry {
namespace {

using testing::AddSave;
using testing::CardWithSaves;
using testing::Differences;
using testing::FrameBytes;
using testing::SealFrame;
using testing::WithSaveDeleted;
using testing::WithSaveNamed;

// True when every offset is in the name field (0Ah-1Eh) or is the checksum
// (7Fh) of the directory frame of the block.
bool OnlyNameAndChecksumOf(int block, const std::vector<std::size_t>& offsets) {
  const std::size_t frame = static_cast<std::size_t>(block) * 128;
  for (std::size_t at : offsets) {
    const bool in_name = at >= frame + 0x0A && at <= frame + 0x1E;
    if (!in_name && at != frame + 0x7F) return false;
  }
  return true;
}

std::string NameOf(const CardCheck& check, int first_block) {
  for (const CardSave& save : check.saves) {
    if (save.blocks[0] == first_block) return save.file_name;
  }
  return "(no save)";
}

// A card whose directory frame of block 4 carries a byte in its unused
// part (1Fh-7Eh), which no rename may lose.
CardImage WithAByteInTheUnusedPart() {
  CardImage card = CardWithSaves();
  FrameBytes(card, 4)[0x40] = 0x5A;
  SealFrame(card, 4);
  return card;
}

struct Renamed {
  std::string name;
  CardImage card;
  int block;
  std::string new_name;
  std::vector<int> namesakes;  // the restorable deleted saves of the new name
};

void PrintTo(const Renamed& c, std::ostream* os) { *os << c.name; }

std::vector<Renamed> Renames() {
  return {
      // One block: only its frame's name and checksum change.
      {"OneBlock", CardWithSaves(), 4, "BESCES_00344SAVF", {}},
      // Three blocks, the new name shorter: the rest of the field is 00h,
      // and the frames of blocks 2 and 3 hold no name and are not touched.
      {"ThreeBlocksToAShorterName", CardWithSaves(), 1, "BASLUS-00001G", {}},
      // A chain out of order (6, then 5): block 6's frame alone.
      {"AChainOutOfOrder", CardWithSaves(), 6, "BISLPS-01234DATA02", {}},
      // The whole field: 20 characters, then the 00h at 1Eh.
      {"TwentyCharacters", CardWithSaves(), 4, "BESCES-00344ABCDEFGH", {}},
      {"ASpaceAndSigns", CardWithSaves(), 4, "BA -+=!?#$%&()*.,/;<", {}},
      // The region and product code change as any other part of it.
      {"ToAnotherRegion", CardWithSaves(), 6, "BASLUS-01234DATA", {}},
      // Names are compared as stored: another case is another name.
      {"ANameOfAnotherCase", CardWithSaves(), 4, "BISLPS-01234data", {}},
      // A deleted save that can be brought back keeps its state.
      {"ADeletedSave", CardWithSaves(), 7, "BASLUS-00002NEW", {}},
      // The name of a deleted save: allowed, and its block is told.
      {"TheNameOfADeletedSave", CardWithSaves(), 4, "BASLUS-00002OLD", {7}},
      {"ByteInTheUnusedPartKept", WithAByteInTheUnusedPart(), 4, "BESCES_00344SAVF", {}},
  };
}

class RenameSaveTest : public ::testing::TestWithParam<Renamed> {};

TEST_P(RenameSaveTest, ChangesOnlyTheNameAndItsChecksum) {
  const Renamed& c = GetParam();
  CardImage card = c.card;
  std::vector<int> namesakes = {99};
  const Refusal refusal = RenameSave(&card, c.block, c.new_name, &namesakes);
  ASSERT_TRUE(refusal.ok()) << RefusalText(refusal);
  EXPECT_EQ(namesakes, c.namesakes);
  // The card as the documented layout gives it, built by the fixtures.
  EXPECT_TRUE(card == WithSaveNamed(c.card, c.block, c.new_name))
      << "first difference at " << Differences(card, WithSaveNamed(c.card, c.block, c.new_name))[0];
  EXPECT_TRUE(OnlyNameAndChecksumOf(c.block, Differences(c.card, card)));
  const CardCheck before = CheckCard(c.card);
  const CardCheck after = CheckCard(card);
  EXPECT_EQ(after.warnings.size(), before.warnings.size());
  EXPECT_EQ(NameOf(after, c.block), c.new_name);
  ASSERT_EQ(after.saves.size(), before.saves.size());
  for (std::size_t i = 0; i < after.saves.size(); ++i) {
    EXPECT_EQ(after.saves[i].blocks, before.saves[i].blocks);
    EXPECT_EQ(after.saves[i].deleted, before.saves[i].deleted);
    EXPECT_EQ(after.saves[i].Restorable(), before.saves[i].Restorable());
  }
  // The old name back gives the card back, byte for byte.
  const std::string old_name = NameOf(before, c.block);
  ASSERT_TRUE(RenameSave(&card, c.block, old_name).ok());
  EXPECT_TRUE(card == c.card);
}

INSTANTIATE_TEST_SUITE_P(SaveRename, RenameSaveTest, ::testing::ValuesIn(Renames()),
                         [](const auto& row) { return row.param.name; });

// A deleted save renamed away from the name of a save in use can be
// brought back: the way to restore a save whose name was taken.
TEST(RenameSaveTest, ADeletedSaveRenamedAwayFromANameInUseCanBeBroughtBack) {
  CardImage card = CardWithSaves();
  AddSave(card, {{8}, "BASLUS-00002OLD"});
  const CardImage before = card;
  ASSERT_EQ(RestoreSave(&card, 7).kind(), RefusalKind::kNameInUse);
  ASSERT_TRUE(RenameSave(&card, 7, "BASLUS-00002OLDER").ok());
  ASSERT_TRUE(RestoreSave(&card, 7).ok());
  EXPECT_TRUE(card == WithSaveDeleted(WithSaveNamed(before, 7, "BASLUS-00002OLDER"), {7}, false));
  EXPECT_TRUE(CheckCard(card).Healthy());
}

struct RefusedRename {
  std::string name;
  CardImage card;
  int block;
  std::string new_name;
  RefusalKind kind;
  std::string text;  // ending in '*': the text begins so
};

void PrintTo(const RefusedRename& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedRename> RefusedRenames() {
  const std::string rule =
      " A save's name is 1 to 20 characters of plain ASCII text (letters, digits, signs and "
      "spaces): its region code, its product code and the game's own name for it.";
  const std::string no_region =
      "\" does not begin with a region code, BI (Japan), BA (America) or BE (Europe), as the "
      "name of a save does.";
  return {
      {"AnEmptyName", CardWithSaves(), 4, "", RefusalKind::kNewNameNotSaveName,
       "The new name is empty." + rule},
      // 21 characters: the field has room for 20 and the 00h.
      {"TwentyOneCharacters", CardWithSaves(), 4, "BESCES-00344ABCDEFGHI",
       RefusalKind::kNewNameNotSaveName,
       "The new name \"BESCES-00344ABCDEFGHI\" is 21 characters long." + rule},
      // A letter outside ASCII, in UTF-8 as a terminal gives it.
      {"ALetterOutsideAscii", CardWithSaves(), 4, "BESCES-00344CAF\xC3\x89",
       RefusalKind::kNewNameNotSaveName,
       "The new name \"BESCES-00344CAF\xC3\x89\" holds characters other than plain ASCII text." +
           rule},
      // A control character, shown so that it steers no terminal.
      {"AControlCharacter", CardWithSaves(), 4, "BESCES-00344\x1B[2J",
       RefusalKind::kNewNameNotSaveName,
       "The new name \"BESCES-00344\\x1B[2J\" holds characters other than plain ASCII text." +
           rule},
      {"NoRegionCode", CardWithSaves(), 4, "SCES-00344SAVE", RefusalKind::kNewNameUnknownRegion,
       "The new name \"SCES-00344SAVE" + no_region},
      // The region codes are capitals, as the check reads them.
      {"ARegionCodeInSmallLetters", CardWithSaves(), 4, "beSCES-00344SAVE",
       RefusalKind::kNewNameUnknownRegion, "The new name \"beSCES-00344SAVE" + no_region},
      {"TheNameItHas", CardWithSaves(), 4, "BESCES_00344SAVE", RefusalKind::kAlreadyNamed,
       "The save in block 4 is named \"BESCES_00344SAVE\" already."},
      {"TheNameOfASaveInUse", CardWithSaves(), 4, "BISLPS-01234DATA", RefusalKind::kNewNameInUse,
       "The save in use in block 6 is named \"BISLPS-01234DATA\"; a card holds one save of a "
       "name, so the save in block 4 is not renamed."},
      // A deleted save renamed to a name in use could never come back.
      {"ADeletedSaveToANameInUse", CardWithSaves(), 7, "BESCES_00344SAVE",
       RefusalKind::kNewNameInUse,
       "The save in use in block 4 is named \"BESCES_00344SAVE\"; a card holds one save of a "
       "name, so the save in block 7 is not renamed."},
      {"AMiddleBlock", CardWithSaves(), 2, "BASLUS-00001NEW", RefusalKind::kNoSaveInBlock,
       "No save begins in block 2."},
      {"AFreeBlock", CardWithSaves(), 9, "BASLUS-00001NEW", RefusalKind::kNoSaveInBlock,
       "No save begins in block 9."},
      {"ADeletedSaveThatIsLost", testing::CardWithALostSave(), 6, "BISLPS-01234NEW",
       RefusalKind::kNotRestorable,
       "The deleted save in block 6 cannot be brought back: block 5 has been used again, by the "
       "save in use in block 8."},
      {"OnADamagedCard", testing::CardWithABadChecksum(), 4, "BESCES_00344SAVF",
       RefusalKind::kDamagedCardNotChanged,
       "The card was not changed, as it is damaged: The directory frame of block 2 has a wrong "
       "checksum*"},
  };
}

class RefusedRenameTest : public ::testing::TestWithParam<RefusedRename> {};

TEST_P(RefusedRenameTest, IsRefusedAndTheCardKeepsEveryByte) {
  const RefusedRename& c = GetParam();
  CardImage card = c.card;
  std::vector<int> namesakes = {99};
  const Refusal refusal = RenameSave(&card, c.block, c.new_name, &namesakes);
  EXPECT_EQ(refusal.kind(), c.kind);
  const std::string text = RefusalText(refusal);
  if (!c.text.empty() && c.text.back() == '*') {
    EXPECT_EQ(text.compare(0, c.text.size() - 1, c.text, 0, c.text.size() - 1), 0) << text;
  } else {
    EXPECT_EQ(text, c.text);
  }
  EXPECT_TRUE(card == c.card);
  EXPECT_EQ(namesakes, std::vector<int>{99});
}

INSTANTIATE_TEST_SUITE_P(SaveRename, RefusedRenameTest, ::testing::ValuesIn(RefusedRenames()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace card_ferry

#include "memory_card/save_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_card/card_wording.h"
#include "memory_card/single_save.h"
#include "tests/card_fixtures.h"

namespace card_ferry {
namespace {

using testing::AddSave;
using testing::CardWithSaves;
using testing::EditCards;
using testing::FormattedCard;
using testing::FrameBytes;
using testing::SealFrame;
using testing::WithSaveDeleted;

// The offsets at which two cards of one size differ.
std::vector<std::size_t> Differences(const CardImage& a, const CardImage& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

// Byte 0 (the state) and byte 127 (the checksum) of each block's directory frame.
std::vector<std::size_t> StateAndChecksumOffsets(std::vector<int> blocks) {
  std::sort(blocks.begin(), blocks.end());
  std::vector<std::size_t> offsets;
  for (int block : blocks) {
    offsets.push_back(static_cast<std::size_t>(block) * 128);
    offsets.push_back(static_cast<std::size_t>(block) * 128 + 127);
  }
  return offsets;
}

const CardSave* SaveAt(const CardCheck& check, int first_block) {
  for (const CardSave& save : check.saves) {
    if (save.blocks[0] == first_block) return &save;
  }
  return nullptr;
}

TEST(FormatCardTest, IsACardAsFormattingLeavesIt) {
  const CardImage card = FormatCard();
  // The fixture is built from the documented layout on its own.
  EXPECT_TRUE(card == FormattedCard())
      << "first difference at " << Differences(card, FormattedCard()).front();
  const CardCheck check = CheckCard(card);
  EXPECT_TRUE(check.Healthy());
  EXPECT_EQ(check.directory_frames, 15);
  EXPECT_EQ(check.free_blocks, 15);
  EXPECT_TRUE(check.saves.empty());
}

// The saves in use of CardWithSaves: first block and chain.
struct InUse {
  int first;
  std::vector<int> chain;
};
const std::vector<InUse> kInUse = {{1, {1, 2, 3}}, {4, {4}}, {6, {6, 5}}};

TEST(DeleteSaveTest, ChangesOnlyStatesAndChecksumsAndRestoreGivesTheCardBack) {
  const CardImage original = CardWithSaves();
  for (const InUse& save : kInUse) {
    SCOPED_TRACE("the save in block " + std::to_string(save.first));
    CardImage card = original;
    ASSERT_TRUE(DeleteSave(&card, save.first).ok());
    EXPECT_EQ(Differences(original, card), StateAndChecksumOffsets(save.chain));
    EXPECT_TRUE(card == WithSaveDeleted(original, save.chain));
    const CardCheck check = CheckCard(card);
    EXPECT_TRUE(check.Healthy());
    const CardSave* deleted = SaveAt(check, save.first);
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(deleted->Restorable());
    EXPECT_EQ(deleted->blocks, save.chain);

    ASSERT_TRUE(RestoreSave(&card, save.first).ok());
    EXPECT_TRUE(card == original);
  }
}

TEST(DeleteSaveTest, EverySaveDeletedAndBroughtBackInAnotherOrder) {
  const CardImage original = CardWithSaves();
  CardImage card = original;
  for (int first : {4, 1, 6}) ASSERT_TRUE(DeleteSave(&card, first).ok()) << first;
  EXPECT_EQ(CheckCard(card).used_blocks, 0);
  EXPECT_EQ(CheckCard(card).deleted_blocks, 7);
  for (int first : {6, 7, 4, 1}) ASSERT_TRUE(RestoreSave(&card, first).ok()) << first;
  // The fixture's own deleted save is in use now, and nothing else differs.
  EXPECT_TRUE(card == WithSaveDeleted(original, {7}, false));
  ASSERT_TRUE(DeleteSave(&card, 7).ok());
  EXPECT_TRUE(card == original);
}

enum class Edit { kDelete, kRestore };

struct RefusedEdit {
  std::string name;
  CardImage card;
  Edit edit;
  int block;
  RefusalKind kind;
  std::string text;  // ending in '*': the text begins so
};

void PrintTo(const RefusedEdit& c, std::ostream* os) { *os << c.name; }

CardImage DamagedCard() {  // a wrong checksum in the directory frame of block 2
  CardImage card = CardWithSaves();
  FrameBytes(card, 2)[127] ^= 0x10;
  return card;
}

// The save in blocks 6, 5 deleted, and block 5 taken by a save put on the
// card since, its last block.
CardImage ReusedCard() {
  CardImage card = WithSaveDeleted(CardWithSaves(), {6, 5});
  AddSave(card, {{8, 5}, "BASLUS-00031FILL"});
  return card;
}

CardImage WithSaveIn8Named(const std::string& name) {
  CardImage card = CardWithSaves();
  AddSave(card, {{8}, name});
  return card;
}

// The deleted save in block 7 says it is 2 blocks long, and its chain is one.
CardImage DeletedSaveCutShort() {
  CardImage card = CardWithSaves();
  FrameBytes(card, 7)[4 + 1] = 0x40;  // size 4000h
  SealFrame(card, 7);
  return card;
}

// The deleted save in block 7 says it is 2 blocks long and links to
// block 9, which is free.
CardImage DeletedSaveLinkedTo(int block) {
  CardImage card = CardWithSaves();
  FrameBytes(card, 7)[4 + 1] = 0x40;  // size 4000h
  FrameBytes(card, 7)[8] = static_cast<std::uint8_t>(block - 1);
  FrameBytes(card, 7)[9] = 0x00;
  SealFrame(card, 7);
  return card;
}

CardImage EditCard(const std::string& name) {
  for (const testing::EditCard& card : EditCards()) {
    if (card.name == name) return card.bytes;
  }
  ADD_FAILURE() << "no edit card " << name;
  return {};
}

CardImage Deleted(CardImage card, int first_block) {
  EXPECT_TRUE(DeleteSave(&card, first_block).ok());
  return card;
}

CardImage Truncated(std::size_t size) {
  CardImage card = CardWithSaves();
  card.resize(size);
  return card;
}

std::vector<RefusedEdit> RefusedEdits() {
  const std::string no_save = "; 'cardferry check' lists the saves.";
  const std::string damaged =
      "The card was not changed, as it is damaged: The directory frame of block 2 has a wrong "
      "checksum*";
  const std::string short_card = "The card was not changed, as it is damaged: The card is *";
  return {
      {"DeleteADeletedSave", CardWithSaves(), Edit::kDelete, 7, RefusalKind::kAlreadyDeleted,
       "The save in block 7 is deleted already."},
      {"DeleteAMiddleBlock", CardWithSaves(), Edit::kDelete, 2, RefusalKind::kNoSaveInBlock,
       "No save begins in block 2" + no_save},
      {"DeleteAFreeBlock", CardWithSaves(), Edit::kDelete, 9, RefusalKind::kNoSaveInBlock,
       "No save begins in block 9" + no_save},
      {"DeleteOnADamagedCard", DamagedCard(), Edit::kDelete, 4, RefusalKind::kDamagedCardNotChanged,
       damaged},
      {"DeleteOnACardCutShort", Truncated(700), Edit::kDelete, 4,
       RefusalKind::kDamagedCardNotChanged, short_card},
      {"RestoreASaveInUse", CardWithSaves(), Edit::kRestore, 4, RefusalKind::kNotDeleted,
       "The save in block 4 is in use, not deleted, so there is nothing to bring back."},
      {"RestoreAFreeBlock", CardWithSaves(), Edit::kRestore, 12, RefusalKind::kNoSaveInBlock,
       "No save begins in block 12" + no_save},
      {"RestoreWhenABlockWasUsedAgain", ReusedCard(), Edit::kRestore, 6,
       RefusalKind::kNotRestorable,
       "The deleted save in block 6 cannot be brought back: block 5 has been used again, by the "
       "save in use in block 8."},
      {"RestoreAChainCutShort", DeletedSaveCutShort(), Edit::kRestore, 7,
       RefusalKind::kNotRestorable,
       "The deleted save in block 7 cannot be brought back: its size, 16384 bytes, is not that of "
       "the 1 block of its chain."},
      {"RestoreAChainThatBreaksOff", DeletedSaveLinkedTo(9), Edit::kRestore, 7,
       RefusalKind::kNotRestorable,
       "The deleted save in block 7 cannot be brought back: its chain of blocks breaks off after "
       "block 7."},
      // The older save's chain runs on through blocks of a save put there
      // since and deleted in its turn, which is whole and holds them.
      {"RestoreWhenALaterDeletedSaveTookABlock", Deleted(EditCard("BlockReused"), 8),
       Edit::kRestore, 6, RefusalKind::kNotRestorable,
       "The deleted save in block 6 cannot be brought back: block 5 has been used again, by the "
       "save in block 8, which has been deleted since."},
      {"RestoreWhenTwoWholeChainsHoldABlock", Deleted(EditCard("BlockInTwo"), 8), Edit::kRestore, 8,
       RefusalKind::kNotRestorable,
       "The deleted save in block 8 cannot be brought back: block 5 is in the chain of the deleted "
       "save in block 6 as well, and the card does not tell which of the two had it last."},
      {"RestoreWhenASaveInUseHasItsName", WithSaveIn8Named("BASLUS-00002OLD"), Edit::kRestore, 7,
       RefusalKind::kNameInUse,
       "The deleted save in block 7 is named \"BASLUS-00002OLD\", and so is the save in use in "
       "block 8; a card holds one save of a name, so it is not brought back."},
      {"RestoreOnADamagedCard", DamagedCard(), Edit::kRestore, 7,
       RefusalKind::kDamagedCardNotChanged, damaged},
      {"RestoreOnACardCutShort", Truncated(1000), Edit::kRestore, 7,
       RefusalKind::kDamagedCardNotChanged, short_card},
  };
}

class RefusedEditTest : public ::testing::TestWithParam<RefusedEdit> {};

TEST_P(RefusedEditTest, IsRefusedAndTheCardKeepsEveryByte) {
  const RefusedEdit& c = GetParam();
  CardImage card = c.card;
  const Refusal refusal =
      c.edit == Edit::kDelete ? DeleteSave(&card, c.block) : RestoreSave(&card, c.block);
  EXPECT_EQ(refusal.kind(), c.kind);
  // A face's clause ends the sentence of a save that is not there.
  const std::string text = RefusalText(refusal, {"", "", "", "'cardferry check' lists the saves"});
  if (!c.text.empty() && c.text.back() == '*') {
    EXPECT_EQ(text.compare(0, c.text.size() - 1, c.text, 0, c.text.size() - 1), 0) << text;
  } else {
    EXPECT_EQ(text, c.text);
  }
  EXPECT_TRUE(card == c.card);
}

std::string EditName(const ::testing::TestParamInfo<RefusedEdit>& edit) { return edit.param.name; }

INSTANTIATE_TEST_SUITE_P(SaveEdits, RefusedEditTest, ::testing::ValuesIn(RefusedEdits()), EditName);

// The name that a save in use holds is compared as stored: one that
// differs in a letter's case is another name.
TEST(RestoreSaveTest, ANameThatDiffersInCaseIsAnotherName) {
  CardImage card = WithSaveIn8Named("BASLUS-00002old");
  const CardImage before = card;
  ASSERT_TRUE(RestoreSave(&card, 7).ok());
  EXPECT_TRUE(card == WithSaveDeleted(before, {7}, false));
}

// A save whose links were cut when it was deleted comes back whole: its
// states turn back and its links are laid as the console lays them, each
// block to the next and the last to none, with their checksums; the card
// is then healthy, and the save is whole to every later edit.
TEST(RestoreSaveTest, ASaveWhoseLinksWereCutComesBackWhole) {
  const CardImage before = EditCard("LinksCut");
  const CardCheck before_check = CheckCard(before);
  const CardSave* deleted = SaveAt(before_check, 8);
  ASSERT_NE(deleted, nullptr);
  ASSERT_TRUE(deleted->Restorable());
  ASSERT_TRUE(deleted->chain_from_size);
  CardImage card = before;
  ASSERT_TRUE(RestoreSave(&card, 8).ok());
  const CardCheck check = CheckCard(card);
  EXPECT_TRUE(check.Healthy()) << (check.warnings.empty() ? "" : WarningText(check.warnings[0]));
  const CardSave* restored = SaveAt(check, 8);
  ASSERT_NE(restored, nullptr);
  EXPECT_FALSE(restored->deleted);
  EXPECT_TRUE(restored->complete);
  EXPECT_EQ(restored->blocks, (std::vector<int>{8, 9, 10}));
  // States 51h, 52h, 53h; links to blocks 9 and 10 (stored less one) and none.
  const std::vector<std::vector<int>> frames = {
      {8, 0x51, 8, 0x00}, {9, 0x52, 9, 0x00}, {10, 0x53, 0xFF, 0xFF}};
  CardImage expected = before;
  for (const std::vector<int>& f : frames) {
    std::uint8_t* frame = FrameBytes(expected, f[0]);
    frame[0] = static_cast<std::uint8_t>(f[1]);
    frame[8] = static_cast<std::uint8_t>(f[2]);
    frame[9] = static_cast<std::uint8_t>(f[3]);
    SealFrame(expected, f[0]);
  }
  EXPECT_TRUE(card == expected) << "first difference at " << Differences(card, expected).front();
  SingleSave taken;
  EXPECT_TRUE(TakeSave(card, *restored, &taken).ok());
  // Deleted again, it is a save whose chain its links give, and back again
  // the card is as the restore left it.
  CardImage again = card;
  Refusal restore;
  ASSERT_TRUE(DeleteSave(&again, 8, &restore).ok());
  EXPECT_TRUE(restore.ok()) << RefusalText(restore);
  const CardCheck again_check = CheckCard(again);
  ASSERT_NE(SaveAt(again_check, 8), nullptr);
  EXPECT_FALSE(SaveAt(again_check, 8)->chain_from_size);
  ASSERT_TRUE(RestoreSave(&again, 8).ok());
  EXPECT_TRUE(again == card);
}

// A delete promises a restore only where the restore then keeps it: the
// save being deleted holds its blocks, though an older deleted save's
// chain runs into them, unless that older chain is whole as well and the
// card cannot tell which of the two had the block last.
TEST(DeleteSaveTest, PromisesARestoreOnlyWhereRestoreKeepsIt) {
  struct Row {
    std::string card;
    int first_block;
    std::string refusal;  // what restore would say; empty: it brings the save back
  };
  const std::vector<Row> rows = {
      {"LinksCut", 4, ""},
      {"BlockReused", 8, ""},
      {"BlockInTwo", 8,
       "The deleted save in block 8 cannot be brought back: block 5 is in the chain of the deleted "
       "save in block 6 as well, and the card does not tell which of the two had it last."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.card + " block " + std::to_string(row.first_block));
    const CardImage before = EditCard(row.card);
    CardImage card = before;
    Refusal promised;
    ASSERT_TRUE(DeleteSave(&card, row.first_block, &promised).ok());
    EXPECT_EQ(promised.ok() ? "" : RefusalText(promised), row.refusal);
    CardImage restored = card;
    const Refusal refusal = RestoreSave(&restored, row.first_block);
    EXPECT_EQ(refusal.ok() ? "" : RefusalText(refusal), row.refusal);
    if (refusal.ok()) {
      EXPECT_TRUE(restored == before);
    } else {
      EXPECT_TRUE(restored == card);
    }
  }
}

}  // namespace
}  // namespace card_ferry

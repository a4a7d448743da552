#include "memory_card/card_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"
#include "tests/card_bytes.h"
#include "tests/card_fixtures.h"

namespace card_ferry {

namespace testing {
void PrintTo(const DamagedCard& card, std::ostream* os) { *os << card.name; }
}  // namespace testing

namespace {

using testing::CardWithSaves;
using testing::DamagedCard;
using testing::FormattedCard;
using testing::FrameBytes;
using testing::SealFrame;

using Finding = std::pair<CardProblem, int>;

std::vector<Finding> Findings(const CardCheck& check) {
  std::vector<Finding> findings;
  for (const CardWarning& warning : check.warnings) {
    findings.emplace_back(warning.problem, warning.block);
  }
  std::sort(findings.begin(), findings.end());
  return findings;
}

std::string WarningTexts(const CardCheck& check) {
  std::string texts;
  for (const CardWarning& warning : check.warnings) texts += WarningText(warning) + "\n";
  return texts;
}

// The fixtures are only worth something if they hold the documented bytes.
TEST(CardFixturesTest, FormattedCardHoldsTheDocumentedChecksums) {
  CardImage card = FormattedCard();
  ASSERT_EQ(card.size(), 131072u);
  EXPECT_EQ(FrameBytes(card, 0)[127], 0x4D ^ 0x43);  // "M" xor "C"
  EXPECT_EQ(FrameBytes(card, 1)[0], 0xA0);
  EXPECT_EQ(FrameBytes(card, 1)[127], 0xA0);   // A0 xor FF xor FF
  EXPECT_EQ(FrameBytes(card, 16)[127], 0x00);  // six bytes of FF
  EXPECT_EQ(FrameBytes(card, 63)[0], 'M');
}

TEST(CheckCardTest, AFormattedCardIsHealthyAndEmpty) {
  const CardCheck check = CheckCard(FormattedCard());
  EXPECT_EQ(check.image_size, 131072u);
  EXPECT_EQ(check.directory_frames, 15);
  EXPECT_EQ(check.bad_directory_checksums, 0);
  EXPECT_EQ(check.free_blocks, 15);
  EXPECT_EQ(check.deleted_blocks, 0);
  EXPECT_EQ(check.used_blocks, 0);
  EXPECT_TRUE(check.saves.empty());
  EXPECT_TRUE(check.Healthy()) << WarningTexts(check);
}

struct ExpectedSave {
  std::vector<int> blocks;
  bool deleted;
  std::uint32_t declared_size;
  std::string file_name, region_code, product_code, game_id, title;
  int icon_frames;
};

void ExpectSavesOfCardWithSaves(const CardCheck& check) {
  const std::vector<ExpectedSave> expected = {
      {{1, 2, 3},
       false,
       3 * 8192,
       "BASLUS-00001GAME0001",
       "BA",
       "SLUS-00001",
       "GAME0001",
       "FF7/SAVE01/23:53",
       1},
      {{4},
       false,
       8192,
       "BESCES_00344SAVE",
       "BE",
       "SCES_00344",
       "SAVE",
       "\uFF33\uFF21\uFF36\uFF25\u3000\uFF11",
       2},  // ＳＡＶＥ　１
      {{6, 5},
       false,
       2 * 8192,
       "BISLPS-01234DATA",
       "BI",
       "SLPS-01234",
       "DATA",
       "\u30C7\u30FC\u30BF\u6F22\u5B57",
       3},  // データ漢字
      {{7}, true, 8192, "BASLUS-00002OLD", "BA", "SLUS-00002", "OLD", "OLD", 1},
  };
  ASSERT_EQ(check.saves.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].file_name);
    const CardSave& save = check.saves[i];
    EXPECT_EQ(save.blocks, expected[i].blocks);
    EXPECT_EQ(save.deleted, expected[i].deleted);
    EXPECT_EQ(save.declared_size, expected[i].declared_size);
    EXPECT_EQ(save.file_name, expected[i].file_name);
    EXPECT_EQ(save.region_code, expected[i].region_code);
    EXPECT_EQ(save.product_code, expected[i].product_code);
    EXPECT_EQ(save.game_id, expected[i].game_id);
    ASSERT_TRUE(save.title_frame.has_value());
    EXPECT_TRUE(save.title_frame->has_magic);
    EXPECT_EQ(save.title_frame->title, expected[i].title);
    EXPECT_EQ(save.title_frame->IconFrames(), expected[i].icon_frames);
    EXPECT_EQ(save.title_frame->block_count, expected[i].blocks.size());
    EXPECT_TRUE(save.complete);
    EXPECT_EQ(save.Restorable(), expected[i].deleted);
  }
  EXPECT_EQ(check.used_blocks, 6);
  EXPECT_EQ(check.deleted_blocks, 1);  // block 7
  EXPECT_EQ(check.free_blocks, 8);
  EXPECT_TRUE(check.Healthy()) << WarningTexts(check);
}

TEST(CheckCardTest, ListsEverySaveWithItsChainAndName) {
  ExpectSavesOfCardWithSaves(CheckCard(CardWithSaves()));
}

TEST(CheckCardTest, ThingsThatAreNotDamage) {
  struct Row {
    const char* name;
    CardImage card;
  };
  CardImage zero_list = CardWithSaves();  // some emulators leave the list all zero
  for (int frame = 16; frame <= 35; ++frame) std::fill_n(FrameBytes(zero_list, frame), 128, 0);
  CardImage reused = CardWithSaves();  // a deleted save whose next block was reused
  FrameBytes(reused, 7)[8] = 3;        // 7 links to block 4, now a save of its own
  FrameBytes(reused, 7)[9] = 0;
  SealFrame(reused, 7);
  CardImage filled = CardWithSaves();  // free data blocks filled with FF
  std::fill(filled.begin() + 8 * 8192, filled.end(), 0xFF);
  CardImage deleted_untitled = CardWithSaves();  // the console does not list it anyway
  testing::TitleFrameBytes(deleted_untitled, 7)[0] = 0;
  const Row rows[] = {
      {"all-zero broken-sector list", zero_list},
      {"deleted save with a reused block", reused},
      {"free blocks of 0xFF", filled},
      {"deleted save without a title frame", deleted_untitled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CardCheck check = CheckCard(row.card);
    EXPECT_TRUE(check.Healthy()) << WarningTexts(check);
    EXPECT_EQ(check.saves.size(), 4u);
  }
}

TEST(CheckCardTest, TellsRestorableDeletedSavesFromOverwrittenOnes) {
  using testing::AddSave;
  struct Row {
    const char* name;
    std::vector<testing::FixtureSave> saves;    // added to CardWithSaves
    std::vector<std::pair<int, bool>> deleted;  // first block, restorable
  };
  const Row rows[] = {
      {"one block", {}, {{7, true}}},
      {"three blocks", {{{8, 10, 9}, "BASLUS-00003THREE", true}}, {{7, true}, {8, true}}},
      // Block 9 went to a new save after the deletion.
      {"a block used again",
       {{{8, 9}, "BASLUS-00003TWO", true}, {{9}, "BASLUS-00004NEW"}},
       {{7, true}, {8, false}}},
      // Both deleted saves claim block 10; the card does not say which was first.
      {"a block in two deleted saves",
       {{{8, 10}, "BASLUS-00003A", true}, {{9, 10}, "BASLUS-00003B", true}},
       {{7, true}, {8, false}, {9, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CardImage card = CardWithSaves();
    for (const testing::FixtureSave& save : row.saves) AddSave(card, save);
    const CardCheck check = CheckCard(card);
    EXPECT_TRUE(check.Healthy()) << WarningTexts(check);
    std::vector<std::pair<int, bool>> deleted;
    for (const CardSave& save : check.saves) {
      if (save.deleted) deleted.emplace_back(save.blocks[0], save.Restorable());
    }
    EXPECT_EQ(deleted, row.deleted);
  }
  // A size that promises more blocks than the chain has.
  CardImage card = CardWithSaves();
  FrameBytes(card, 7)[5] = 0x40;  // 4000h bytes, two blocks
  SealFrame(card, 7);
  EXPECT_FALSE(CheckCard(card).saves[3].Restorable());
}

class DamagedCardTest : public ::testing::TestWithParam<DamagedCard> {};

TEST_P(DamagedCardTest, IsReportedAsExactlyThatDamage) {
  const DamagedCard& damaged = GetParam();
  const CardCheck check = CheckCard(damaged.bytes);
  std::vector<Finding> expected = damaged.expected;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Findings(check), expected) << WarningTexts(check);
  for (const CardWarning& warning : check.warnings) {
    const std::string text = WarningText(warning);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '.') << text;  // a sentence for a person
    EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedCardTest, ::testing::ValuesIn(testing::DamagedCards()),
                         [](const ::testing::TestParamInfo<DamagedCard>& row) {
                           return row.param.name;
                         });

TEST(CheckCardTest, CountsWrongDirectoryChecksums) {
  CardImage card = CardWithSaves();
  FrameBytes(card, 4)[127] ^= 1;
  FrameBytes(card, 11)[127] ^= 1;
  EXPECT_EQ(CheckCard(card).bad_directory_checksums, 2);
}

TEST(CheckCardTest, WritesBytesOfANameThatAreNotTextAsEscapes) {
  CardImage card = CardWithSaves();
  FrameBytes(card, 4)[0x0A + 3] = 0x05;
  FrameBytes(card, 4)[0x0A + 4] = 0xE9;
  SealFrame(card, 4);
  const CardCheck check = CheckCard(card);
  ASSERT_EQ(check.saves.size(), 4u);
  EXPECT_EQ(check.saves[1].file_name, "BES\\x05\\xE9S_00344SAVE");
  EXPECT_EQ(check.saves[1].product_code, "");  // no parts read from a name that is not text
}

TEST(CheckCardTest, EveryCutOfACardIsReadWithoutGoingPastItsEnd) {
  // Under the sanitizers a read past the end fails here; a cut anywhere in
  // the header block, or at a block boundary, is a card that is not whole.
  const CardImage card = CardWithSaves();
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 8192; ++size) sizes.push_back(size);
  for (std::size_t block = 2; block < 16; ++block) sizes.push_back(block * 8192);
  for (std::size_t size : sizes) {
    const CardCheck check =
        CheckCard(CardImage(card.begin(), card.begin() + static_cast<std::ptrdiff_t>(size)));
    ASSERT_FALSE(check.Healthy()) << size;
    ASSERT_EQ(check.warnings[0].problem, CardProblem::kNotWholeCard) << size;
  }
}

TEST(RegionNameTest, NamesTheThreeRegions) {
  EXPECT_EQ(RegionName("BI"), "Japan");
  EXPECT_EQ(RegionName("BA"), "America");
  EXPECT_EQ(RegionName("BE"), "Europe");
  EXPECT_EQ(RegionName("ba"), "");
  EXPECT_EQ(RegionName("B"), "");
  EXPECT_EQ(RegionName(""), "");
}

}  // namespace
}  // namespace card_ferry

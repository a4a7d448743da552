// The page's interface to the core (web/card_ferry_web.cc), called as the
// page's script calls it, in the WebAssembly build under Node: the report,
// the icons that follow it, files of one name, and the bound on a file's
// size. What the page shows and downloads is compared with
// the native cardferry in tests/web/page_test.mjs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "card_containers/card_file.h"
#include "card_report/card_report.h"
#include "memory_card/card_check.h"
#include "memory_card/card_wording.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"

extern "C" {
void card_ferry_clear();
std::uint8_t* card_ferry_add_file(const char* name, std::size_t size);
std::size_t card_ferry_largest_input();
const char* card_ferry_check(int i);
const char* card_ferry_check_text(int i);
const char* card_ferry_import(int i, int replace);
const std::uint8_t* card_ferry_output();
std::size_t card_ferry_output_size();
}

namespace card_ferry {
namespace {

void Give(const std::string& name, const CardImage& bytes) {
  std::uint8_t* at = card_ferry_add_file(name.c_str(), bytes.size());
  ASSERT_NE(at, nullptr);
  std::memcpy(at, bytes.data(), bytes.size());
}

// The text as a JSON string's inside: the report's text has quotes, line
// ends and UTF-8, nothing else that JSON escapes.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\n') {
      escaped += "\\u000a";
    } else {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
  }
  return escaped;
}

std::string Report(const std::string& name, const CardImage& bytes) {
  card_ferry_clear();
  Give(name, bytes);
  return card_ferry_check(0);
}

// The report is the card report's own, in JSON and as text, for a file of
// every container and every kind of damage, under the name it was given.
TEST(WebModuleTest, TheReportIsTheCardReportOfTheFileAsNamed) {
  std::vector<std::pair<std::string, CardImage>> files;
  for (const testing::ContainerFixture& fixture : testing::ContainerFixtures()) {
    files.emplace_back(fixture.file_name, fixture.bytes);
  }
  for (const testing::DamagedCard& damaged : testing::DamagedCards()) {
    files.emplace_back(damaged.name + ".MCD", damaged.bytes);
  }
  files.emplace_back("notes.txt", CardImage{'n', 'o', 't', 'e', 's'});
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const CardFile file = SplitCardFile(bytes);
    const CardReport report = MakeCardReport(name, file, CheckCard(file.image));
    EXPECT_EQ(Report(name, bytes), ReportJson({report}));
    EXPECT_EQ(std::string(card_ferry_check_text(0)), "\"" + Escaped(ReportText(report)) + "\"");
  }
}

TEST(WebModuleTest, TheIconsFollowInTheOrderOfTheSaves) {
  const CardImage card = testing::CardWithSaves();
  Report("card.mcr", card);
  const std::vector<std::uint8_t> icons(card_ferry_output(),
                                        card_ferry_output() + card_ferry_output_size());
  std::vector<std::uint8_t> expected;
  for (const CardSave& save : CheckCard(card).saves) {
    const RgbaImage icon = DecodeIcon(card.data() + static_cast<std::size_t>(save.blocks[0]) * kBlockSize,
                                      save.title_frame->IconFrames(), 1);
    expected.insert(expected.end(), icon.pixels.begin(), icon.pixels.end());
  }
  EXPECT_EQ(icons.size(), 16u * 16u * 4u * (1 + 2 + 3 + 1));
  EXPECT_EQ(icons, expected);
  // Whatever the damage, each save has as many frames as the report gives,
  // so that the page finds each save's icon where it begins.
  for (const testing::DamagedCard& damaged : testing::DamagedCards()) {
    SCOPED_TRACE(damaged.name);
    Report("damaged.mcr", damaged.bytes);
    const CardFile file = SplitCardFile(damaged.bytes);
    std::size_t frames = 0;
    for (const ReportSave& save : MakeCardReport("damaged.mcr", file, CheckCard(file.image)).saves) {
      frames += static_cast<std::size_t>(save.icon_frames);
    }
    EXPECT_EQ(card_ferry_output_size(), frames * 16 * 16 * 4);
  }
}

TEST(WebModuleTest, FilesOfOneNameAreToldApart) {
  // Two different saves in files of the same name, from two folders.
  const CardImage card = testing::CardWithSaves();
  const CardCheck check = CheckCard(card);
  SingleSave first_save, second_save;
  ASSERT_TRUE(TakeSave(card, check.saves[1], &first_save).ok());
  ASSERT_TRUE(TakeSave(card, check.saves[2], &second_save).ok());
  const CardImage first = McsFile(first_save);
  const CardImage second = McsFile(second_save);
  card_ferry_clear();
  Give("card.mcr", testing::FormattedCard());
  Give("save.mcs", first);
  Give("save.mcs", second);
  EXPECT_EQ(std::string(card_ferry_import(0, 0)),
            "{\"ok\":true,\"out\":\"save.mcs -> card.mcr, block 1\\u000a"
            "2/save.mcs -> card.mcr, blocks 2-3\\u000a\",\"err\":\"\",\"name\":\"card.mcr\"}");
  const CardCheck put = CheckCard(CardImage(card_ferry_output(),
                                            card_ferry_output() + card_ferry_output_size()));
  ASSERT_EQ(put.saves.size(), 2u);
  EXPECT_EQ(put.saves[0].file_name, "BESCES_00344SAVE");
  EXPECT_EQ(put.saves[1].file_name, "BISLPS-01234DATA");
}

TEST(WebModuleTest, AFileLargerThanTheLargestInputIsNotTakenIn) {
  card_ferry_clear();
  EXPECT_EQ(card_ferry_add_file("huge.bin", card_ferry_largest_input() + 1), nullptr);
  EXPECT_GE(card_ferry_largest_input(), kCardSize + kDexDriveHeaderSize);
  EXPECT_NE(card_ferry_add_file("empty.mcr", 0), nullptr);
  const std::string report = card_ferry_check(0);
  EXPECT_NE(report.find("\"file\": \"empty.mcr\", \"container\": null, \"save_format\": null, \"kind\": \"unknown format\", "
                        "\"size\": 0,"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace card_ferry

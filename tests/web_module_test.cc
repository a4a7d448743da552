// The page's interface to the core (web/card_ferry_web.cc), called as the
// page's script calls it, in the WebAssembly build under Node: the report's
// JSON field by field, the icons that follow it, files of one name, and the
// bound on a file's size. What the page shows and downloads is compared with
// the native cardferry in tests/web/page_test.mjs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "card_containers/card_file.h"
#include "memory_card/card_check.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"

extern "C" {
void card_ferry_clear();
std::uint8_t* card_ferry_add_file(const char* name, std::size_t size);
std::size_t card_ferry_largest_input();
const char* card_ferry_check(int i);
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

std::string Report(const std::string& name, const CardImage& bytes) {
  card_ferry_clear();
  Give(name, bytes);
  return card_ferry_check(0);
}

TEST(WebModuleTest, ReportOfACardWithSavesGivesEveryField) {
  // testing::CardWithSaves(), as its comment describes it.
  EXPECT_EQ(Report("GAME.MCD", testing::CardWithSaves()),
            "[{\"file\":\"GAME.MCD\",\"container\":\"raw\",\"kind\":\"bleem! card\","
            "\"size\":131072,\"header_size\":0,\"whole_card\":true,\"notes\":[],"
            "\"directory\":{\"frames\":15,\"bad_checksums\":0},\"saves\":["
            "{\"first_block\":1,\"blocks\":[1,2,3],\"deleted\":false,\"restorable\":false,"
            "\"title\":\"FF7/SAVE01/23:53\",\"title_bytes\":\"4646372f5341564530312f32333a3533\","
            "\"product_code\":\"SLUS-00001\",\"region\":\"America\",\"region_code\":\"BA\","
            "\"name\":\"BASLUS-00001GAME0001\",\"icon_frames\":1,\"complete\":true},"
            "{\"first_block\":4,\"blocks\":[4],\"deleted\":false,\"restorable\":false,"
            "\"title\":\"\xEF\xBC\xB3\xEF\xBC\xA1\xEF\xBC\xB6\xEF\xBC\xA5\xE3\x80\x80\xEF\xBC\x91\","
            "\"title_bytes\":\"827282608275826481408250\",\"product_code\":\"SCES_00344\","
            "\"region\":\"Europe\",\"region_code\":\"BE\",\"name\":\"BESCES_00344SAVE\","
            "\"icon_frames\":2,\"complete\":true},"
            "{\"first_block\":6,\"blocks\":[6,5],\"deleted\":false,\"restorable\":false,"
            "\"title\":\"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE6\xBC\xA2\xE5\xAD\x97\","
            "\"title_bytes\":\"8366815b835e8abf8e9a\",\"product_code\":\"SLPS-01234\","
            "\"region\":\"Japan\",\"region_code\":\"BI\",\"name\":\"BISLPS-01234DATA\","
            "\"icon_frames\":3,\"complete\":true},"
            "{\"first_block\":7,\"blocks\":[7],\"deleted\":true,\"restorable\":true,"
            "\"title\":\"OLD\",\"title_bytes\":\"4f4c44\",\"product_code\":\"SLUS-00002\","
            "\"region\":\"America\",\"region_code\":\"BA\",\"name\":\"BASLUS-00002OLD\","
            "\"icon_frames\":1,\"complete\":true}],"
            "\"blocks\":{\"in_use\":6,\"deleted\":1,\"free\":8},\"problems\":[],"
            "\"healthy\":true}]");
}

TEST(WebModuleTest, NotesAndProblemsSayTheirKindAndBlock) {
  struct Case {
    const char* name;
    CardImage bytes;
    const char* expected;  // a part of the report
  };
  const Case cases[] = {
      {"dexdrive.gme", testing::DexDriveFile(testing::CardWithSaves(), {{1, "Disc 2"}, {6, "end"}}),
       "\"notes\":[{\"kind\":\"dexdrive-comment\",\"block\":1,"
       "\"text\":\"DexDrive comment on block 1: \\\"Disc 2\\\".\"},"
       "{\"kind\":\"dexdrive-comment\",\"block\":6,"
       "\"text\":\"DexDrive comment on block 6: \\\"end\\\".\"}]"},
      {"zeroed.gme", testing::ZeroedDexDriveFile(testing::CardWithSaves()),
       "\"notes\":[{\"kind\":\"container\",\"block\":null,\"text\":\"The 3904-byte header is all "
       "zeros"},
      {"psp.vmp", testing::PspCardFile(testing::CardWithSaves()),
       "\"container\":\"psp\",\"kind\":\"PSP / PS Vita card\",\"size\":131200,"
       "\"header_size\":128,\"whole_card\":true,\"notes\":[{\"kind\":\"container\","
       "\"block\":null,"},
      {"magazine.psx", testing::PlayStationMagazineFile(testing::CardWithSaves()),
       "\"container\":\"magazine\",\"kind\":\"PlayStation Magazine card\""},
      {"card.mem", testing::VgsFile(testing::CardWithSaves()),
       "\"container\":\"vgs\",\"kind\":\"VGS card\",\"size\":131136,\"header_size\":64,"},
      {"notes.txt", CardImage{'n', 'o', 't', 'e', 's'},
       "\"container\":null,\"kind\":\"unknown format\",\"size\":5,\"header_size\":0,"
       "\"whole_card\":false,"},
      {"notes.txt", CardImage{'n', 'o', 't', 'e', 's'},
       "\"problems\":[{\"kind\":\"not-whole-card\",\"blocks\":[],"},
      {"notes.txt", CardImage{'n', 'o', 't', 'e', 's'}, "\"healthy\":false}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(Report(c.name, c.bytes).find(c.expected), std::string::npos)
        << Report(c.name, c.bytes);
  }
  for (const testing::DamagedCard& damaged : testing::DamagedCards()) {
    SCOPED_TRACE(damaged.name);
    const std::string report = Report("damaged.mcr", damaged.bytes);
    EXPECT_NE(report.find("\"healthy\":false}]"), std::string::npos) << report;
    const CardCheck check = CheckCard(damaged.bytes);
    for (const CardWarning& warning : check.warnings) {
      const std::string blocks =
          warning.block < 0 ? "[]" : "[" + std::to_string(warning.block) + "]";
      // The start of the sentence, up to anything that JSON escapes.
      const std::string start =
          warning.text.substr(0, std::min<std::size_t>(20, warning.text.find_first_of("\"\\")));
      EXPECT_NE(report.find("\"blocks\":" + blocks + ",\"text\":\"" + start), std::string::npos)
          << report;
    }
  }
  const std::string checksum = Report("damaged.mcr", testing::DamagedCards()[3].bytes);
  ASSERT_EQ(testing::DamagedCards()[3].name, "DirectoryChecksum");
  EXPECT_NE(checksum.find("\"directory\":{\"frames\":15,\"bad_checksums\":1}"), std::string::npos);
  EXPECT_NE(checksum.find("\"problems\":[{\"kind\":\"bad-checksum\",\"blocks\":[2],\"text\":\"The "
                          "directory frame of block 2 has a wrong checksum"),
            std::string::npos)
      << checksum;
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
}

TEST(WebModuleTest, FilesOfOneNameAreToldApart) {
  // Two different saves in files of the same name, from two folders.
  const CardImage card = testing::CardWithSaves();
  const CardCheck check = CheckCard(card);
  const CardImage first = McsFile(*TakeSave(card, check.saves[1]).save);
  const CardImage second = McsFile(*TakeSave(card, check.saves[2]).save);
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
  EXPECT_EQ(report.rfind("[{\"file\":\"empty.mcr\",\"container\":null,\"kind\":\"unknown format\","
                         "\"size\":0,",
                         0),
            0u)
      << report;
}

}  // namespace
}  // namespace card_ferry

// The page's interface to the core (web/card_ferry_web.cc), called as the
// page's script calls it, in the WebAssembly build under Node: files kept
// from one call to the next, the report and the text from one reading, the
// icons that follow it, files of one name, what a command hands over and
// what it keeps, and the bound on a file's size. What the page shows and
// downloads is compared with the native cardferry in tests/web/.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_containers/card_file.h"
#include "card_report/card_report.h"
#include "card_report/json_text.h"
#include "memory_card/card_check.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"

struct Result;
extern "C" {
int card_ferry_add_file(const char* name, std::size_t size);
int card_ferry_add_file_beside(int file, const char* name, std::size_t size);
std::uint8_t* card_ferry_file_bytes(int file);
std::size_t card_ferry_file_size(int file);
void card_ferry_remove_file(int file);
std::size_t card_ferry_largest_input();
Result* card_ferry_check(int file);
Result* card_ferry_convert(int file, const char* format);
Result* card_ferry_import(int card, const int* files, int count, int replace);
Result* card_ferry_delete(int card, int first_block);
Result* card_ferry_comment(int card, int first_block, const char* text);
Result* card_ferry_rename(int card, int first_block, const char* name);
Result* card_ferry_copy(int source, int first_block, int target, int replace);
Result* card_ferry_merge(const int* files, int count, const char* output, int options);
Result* card_ferry_formats();
std::uint8_t* card_ferry_replace_file(int file, std::size_t size);
const char* card_ferry_result_text(const Result* result);
std::size_t card_ferry_result_text_size(const Result* result);
const std::uint8_t* card_ferry_result_bytes(const Result* result);
std::size_t card_ferry_result_bytes_size(const Result* result);
void card_ferry_free(Result* result);
}

namespace card_ferry {
namespace {

// A file given to the module, as the page gives one; forgotten at the end.
class Given {
 public:
  // In a folder of its own, or beside another file.
  Given(const std::string& name, const CardImage& bytes, const Given* beside = nullptr)
      : file_(beside ? card_ferry_add_file_beside(beside->file(), name.c_str(), bytes.size())
                     : card_ferry_add_file(name.c_str(), bytes.size())) {
    EXPECT_NE(file_, 0);
    if (file_ != 0 && !bytes.empty()) {
      std::memcpy(card_ferry_file_bytes(file_), bytes.data(), bytes.size());
    }
  }
  ~Given() { card_ferry_remove_file(file_); }
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;
  int file() const { return file_; }
  CardImage bytes() const {
    const std::uint8_t* at = card_ferry_file_bytes(file_);
    return CardImage(at, at + card_ferry_file_size(file_));
  }

 private:
  int file_;
};

// An answer's text and bytes, read and freed.
struct Answer {
  std::string text;
  CardImage bytes;
};
Answer Take(Result* result) {
  Answer answer{std::string(card_ferry_result_text(result), card_ferry_result_text_size(result)),
                CardImage(card_ferry_result_bytes(result),
                          card_ferry_result_bytes(result) + card_ferry_result_bytes_size(result))};
  card_ferry_free(result);
  return answer;
}

// The report is the card report's own, in JSON and as text, from one
// reading, for a file of every container and every kind of damage, under
// the name it was given.
TEST(WebModuleTest, TheReportAndItsTextComeFromOneCall) {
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
    const Given given(name, bytes);
    const CardFile file = SplitCardFile(bytes);
    const CardReport report = MakeCardReport(name, file, CheckCard(file.image));
    EXPECT_EQ(Take(card_ferry_check(given.file())).text,
              "{\"reports\":" + ReportJson({report}) + ",\"text\":" +
                  JsonString(ReportText(report)) + "}");
  }
}

TEST(WebModuleTest, TheIconsFollowInTheOrderOfTheSaves) {
  const CardImage card = testing::CardWithSaves();
  std::vector<std::uint8_t> expected;
  for (const CardSave& save : CheckCard(card).saves) {
    const RgbaImage icon = DecodeIcon(card.data() + BlockOffset(save.blocks[0]),
                                      save.title_frame->IconFrames(), 1);
    expected.insert(expected.end(), icon.pixels.begin(), icon.pixels.end());
  }
  {
    const Given given("card.mcr", card);
    const CardImage icons = Take(card_ferry_check(given.file())).bytes;
    EXPECT_EQ(icons.size(), 16u * 16u * 4u * (1 + 2 + 3 + 1));
    EXPECT_EQ(icons, expected);
  }
  // Whatever the damage, each save has as many frames as the report gives,
  // so that the page finds each save's icon where it begins.
  for (const testing::DamagedCard& damaged : testing::DamagedCards()) {
    SCOPED_TRACE(damaged.name);
    const Given given("damaged.mcr", damaged.bytes);
    const CardFile file = SplitCardFile(damaged.bytes);
    std::size_t frames = 0;
    for (const ReportSave& save : MakeCardReport("damaged.mcr", file, CheckCard(file.image)).saves) {
      frames += static_cast<std::size_t>(save.icon_frames);
    }
    EXPECT_EQ(Take(card_ferry_check(given.file())).bytes.size(), frames * 16 * 16 * 4);
  }
}

TEST(WebModuleTest, FilesOfOneNameAreToldApart) {
  // Two different saves in files of the same name, from two folders.
  const CardImage card = testing::CardWithSaves();
  const CardCheck check = CheckCard(card);
  SingleSave first_save, second_save;
  ASSERT_TRUE(TakeSave(card, check.saves[1], &first_save).ok());
  ASSERT_TRUE(TakeSave(card, check.saves[2], &second_save).ok());
  const Given blank("card.mcr", testing::FormattedCard());
  const Given first("save.mcs", McsFile(first_save), &blank);
  const Given second("save.mcs", McsFile(second_save), &blank);
  // A card of the same name, opened from another folder, is a card of its own.
  const Given other("card.mcr", testing::CardWithSaves());
  const int saves[] = {first.file(), second.file()};
  const Answer answer = Take(card_ferry_import(blank.file(), saves, 2, 0));
  EXPECT_EQ(answer.text,
            "{\"ok\":true,\"out\":\"save.mcs -> card.mcr, block 1\\n"
            "2/save.mcs -> card.mcr, blocks 2-3\\n\",\"err\":\"\",\"name\":\"card.mcr\","
            "\"refusals\":[]}");
  // The module keeps the changed card, and hands over its bytes.
  EXPECT_EQ(blank.bytes(), answer.bytes);
  const CardCheck put = CheckCard(answer.bytes);
  ASSERT_EQ(put.saves.size(), 2u);
  EXPECT_EQ(put.saves[0].file_name, "BESCES_00344SAVE");
  EXPECT_EQ(put.saves[1].file_name, "BISLPS-01234DATA");
  EXPECT_NE(Take(card_ferry_check(other.file())).text.find("\"text\":\"card.mcr: raw card"),
            std::string::npos);
}

// A file made anew is handed over and forgotten, so that the same
// conversion can be made again; an edit changes the card the module keeps.
TEST(WebModuleTest, AConversionIsHandedOverAndAnEditKept) {
  const Given card("card.mcr", testing::CardWithSaves());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Answer converted = Take(card_ferry_convert(card.file(), "mcd"));
    EXPECT_EQ(converted.text,
              "{\"ok\":true,\"out\":\"card.mcr -> card.mcd\\n\",\"err\":\"\",\"name\":\"card.mcd\","
              "\"refusals\":[]}");
    EXPECT_EQ(converted.bytes, testing::CardWithSaves());
  }
  const Answer deleted = Take(card_ferry_delete(card.file(), 1));
  EXPECT_NE(deleted.text.find("\"ok\":true"), std::string::npos) << deleted.text;
  EXPECT_EQ(card.bytes(), deleted.bytes);
  EXPECT_NE(card.bytes(), testing::CardWithSaves());
  // The card kept is the one changed: the save is deleted already.
  const Answer again = Take(card_ferry_delete(card.file(), 1));
  EXPECT_EQ(again.text,
            "{\"ok\":false,\"out\":\"\",\"err\":\"cardferry: card.mcr: The save in block 1 is "
            "deleted already.\\n\",\"name\":\"\",\"refusals\":[{\"file\":\"card.mcr\",\"text\":"
            "\"The save in block 1 is deleted already.\",\"replace\":false,\"keep_both\":false}]}");
  EXPECT_TRUE(again.bytes.empty());
}

// A comment and a name reach the commands whole, as the page has them in
// UTF-8, and change the card the module keeps; what they refuse changes
// nothing.
TEST(WebModuleTest, ACommentAndANameChangeTheCardKept) {
  const CardImage saves = testing::CardWithSaves();
  const Given card("card.gme", testing::DexDriveFile(saves));
  const std::string longest(255, 'x');
  const Answer commented = Take(card_ferry_comment(card.file(), 4, longest.c_str()));
  EXPECT_EQ(commented.text, "{\"ok\":true,\"out\":\"card.gme block 4: the DexDrive comment of "
                            "\\\"BESCES_00344SAVE\\\" set to \\\"" +
                                longest +
                                "\\\"\\n\",\"err\":\"\",\"name\":\"card.gme\",\"refusals\":[]}");
  EXPECT_EQ(card.bytes(), testing::DexDriveFile(saves, {{4, longest}}));
  EXPECT_EQ(commented.bytes, card.bytes());
  const Answer refused = Take(card_ferry_comment(card.file(), 4, "caf\xC3\xA9"));
  EXPECT_NE(refused.text.find("this one holds \\\"\xC3\xA9\\\"."), std::string::npos)
      << refused.text;
  EXPECT_EQ(card.bytes(), testing::DexDriveFile(saves, {{4, longest}}));

  const Answer renamed = Take(card_ferry_rename(card.file(), 6, "BISLPS-01234DATA02"));
  EXPECT_NE(renamed.text.find("\"ok\":true"), std::string::npos) << renamed.text;
  const CardImage renamed_card = testing::WithSaveNamed(saves, 6, "BISLPS-01234DATA02");
  EXPECT_EQ(card.bytes(), testing::DexDriveFile(renamed_card, {{4, longest}}));
  const Answer again = Take(card_ferry_rename(card.file(), 6, "BISLPS-01234DATA02"));
  EXPECT_NE(again.text.find("is named \\\"BISLPS-01234DATA02\\\" already."), std::string::npos)
      << again.text;
  EXPECT_TRUE(again.bytes.empty());
}

// A save copied from one open card onto another, each in a folder of its
// own: the target changes, the source does not, and nothing of the source
// is left in the target's folder. A save of the same name is refused with
// the way on, and replaced when asked.
TEST(WebModuleTest, ASaveIsCopiedFromOneOpenCardOntoAnother) {
  const Given source("card.mcr", testing::CardWithSaves());
  const Given target("blank.mcr", testing::FormattedCard());
  const std::string name = CheckCard(testing::CardWithSaves()).saves[1].file_name;
  const Answer copied = Take(card_ferry_copy(source.file(), 4, target.file(), 0));
  EXPECT_EQ(copied.text,
            "{\"ok\":true,\"out\":\"card.mcr block 4 -> blank.mcr, block 1\\n\",\"err\":\"\","
            "\"name\":\"blank.mcr\",\"refusals\":[]}");
  EXPECT_EQ(target.bytes(), copied.bytes);
  EXPECT_EQ(source.bytes(), testing::CardWithSaves());
  const CardCheck put = CheckCard(target.bytes());
  ASSERT_EQ(put.saves.size(), 1u);
  EXPECT_EQ(put.saves[0].file_name, name);

  const Answer again = Take(card_ferry_copy(source.file(), 4, target.file(), 0));
  EXPECT_NE(again.text.find("\"refusals\":[{\"file\":\"blank.mcr\",\"text\":\"The card holds a save "
                            "named \\\"" + name + "\\\" already, in block 1; \\\"Replace it\\\" puts "
                            "this one in its place. Nothing was put on the card.\",\"replace\":true,"
                            "\"keep_both\":false}]"),
            std::string::npos)
      << again.text;
  EXPECT_TRUE(again.bytes.empty());
  EXPECT_EQ(target.bytes(), copied.bytes);
  EXPECT_NE(Take(card_ferry_copy(source.file(), 4, target.file(), 1)).text.find("\"ok\":true"),
            std::string::npos);

  // The source was seen in the target's folder only during the copy: a
  // file of its name put there now takes that name itself.
  const Given beside("card.mcr", testing::CardWithSaves(), &target);
  const int files[] = {beside.file()};
  EXPECT_NE(Take(card_ferry_import(target.file(), files, 1, 0))
                .text.find("\"refusals\":[{\"file\":\"card.mcr\",\"text\":\"File is a memory card, "
                           "not a single save.\""),
            std::string::npos);
  // No card is copied onto itself, and a card that is not open is none.
  EXPECT_EQ(Take(card_ferry_copy(source.file(), 4, source.file(), 0)).text, "null");
  EXPECT_EQ(Take(card_ferry_copy(source.file(), 4, 9999, 0)).text, "null");
}

// An open card set back to the bytes it had, as the page's Undo does: the
// module reads it as that card again.
TEST(WebModuleTest, AnOpenCardIsSetBackToItsBytes) {
  const Given card("card.mcr", testing::CardWithSaves());
  ASSERT_NE(Take(card_ferry_delete(card.file(), 1)).text.find("\"ok\":true"), std::string::npos);
  const CardImage before = testing::CardWithSaves();
  std::uint8_t* at = card_ferry_replace_file(card.file(), before.size());
  ASSERT_NE(at, nullptr);
  std::memcpy(at, before.data(), before.size());
  EXPECT_EQ(card.bytes(), before);
  EXPECT_NE(Take(card_ferry_delete(card.file(), 1)).text.find("\"ok\":true"), std::string::npos);
  EXPECT_EQ(card_ferry_replace_file(card.file(), card_ferry_largest_input() + 1), nullptr);
  EXPECT_EQ(card_ferry_replace_file(9999, 10), nullptr);
}

TEST(WebModuleTest, AFileLargerThanTheLargestInputIsNotTakenIn) {
  EXPECT_EQ(card_ferry_add_file("huge.bin", card_ferry_largest_input() + 1), 0);
  EXPECT_GE(card_ferry_largest_input(), kCardSize + kDexDriveHeaderSize);
  const Given empty("empty.mcr", {});
  EXPECT_NE(card_ferry_file_bytes(empty.file()), nullptr);
  const std::string report = Take(card_ferry_check(empty.file())).text;
  EXPECT_NE(report.find("\"file\": \"empty.mcr\", \"container\": null, \"save_format\": null, "
                        "\"kind\": \"unknown format\", \"size\": 0,"),
            std::string::npos)
      << report;
}

// Two different saves of one name, met by a merge: the refusal says that
// keeping both or the later one lets it through, for the page's two
// buttons, and the line about no file ("Nothing was written.") is a
// refusal of the file "", for the page to show beside them too. The
// layouts that split takes are in the table of formats, by the key that
// --layout takes.
TEST(WebModuleTest, AMergeRefusesTwoSavesOfOneNameWithItsWaysOn) {
  const std::string other = "BASLUS-00001OTHER";
  const Given first("first.mcr", testing::WithSaveNamed(testing::CardWithSaves(), 4, other));
  const Given second("second.mcr", testing::WithSaveNamed(testing::CardWithSaves(), 1, other));
  const int files[] = {first.file(), second.file()};
  const Answer refused = Take(card_ferry_merge(files, 2, "merged.mcr", 0));
  EXPECT_NE(refused.text.find("keeps the later one.\",\"replace\":false,\"keep_both\":true}"),
            std::string::npos)
      << refused.text;
  EXPECT_NE(refused.text.find("{\"file\":\"\",\"text\":\"Nothing was written.\","
                              "\"replace\":false,\"keep_both\":false}]}"),
            std::string::npos)
      << refused.text;
  const Answer kept = Take(card_ferry_merge(files, 2, "merged.mcr", 1));
  EXPECT_NE(kept.text.find("\"ok\":true"), std::string::npos) << kept.text;
  EXPECT_NE(
      kept.text.find("\"files\":[{\"name\":\"merged.mcr\",\"size\":131072}],\"refusals\":[]}"),
      std::string::npos)
      << kept.text;
  const Answer formats = Take(card_ferry_formats());
  EXPECT_NE(formats.text.find("\"layouts\":[{\"layout\":\"plain\",\"name\":\"cardferry\","
                              "\"example\":\"SCUS-94163.mcr\",\"refusal\":\"\"},"
                              "{\"layout\":\"duckstation\""),
            std::string::npos)
      << formats.text;
}

}  // namespace
}  // namespace card_ferry

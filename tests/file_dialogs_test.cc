#include "converter_window/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace card_ferry {
namespace {

using namespace std::string_literals;

TEST(ConvertFilterTest, TurnsBarsIntoNulsWithOneClosingNul) {
  struct Case {
    std::string filter;
    std::string expected;
  };
  const Case cases[] = {
      {"VGS Memory Card (*.mem)|*.mem|All files (*.*)|*.*",
       "VGS Memory Card (*.mem)\0*.mem\0All files (*.*)\0*.*\0"s},
      // A final "|" is not doubled, so both spellings give the same list.
      {"VGS Memory Card (*.mem)|*.mem|All files (*.*)|*.*|",
       "VGS Memory Card (*.mem)\0*.mem\0All files (*.*)\0*.*\0"s},
      {"Bleem Memory Card (*.mcd)|*.mcd", "Bleem Memory Card (*.mcd)\0*.mcd\0"s},
      {"", "\0"s},
      {"||", "\0\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ConvertFilter(c.filter), c.expected);
  }
}

std::string BufferText(const std::array<char, kDialogBufferSize>& buffer) {
  return std::string(buffer.data(), buffer.size());
}

TEST(FillNameBuffersTest, PadsWithSpacesTo254Characters) {
  struct Case {
    const char* name;
    std::string default_filename;
    std::string expected_file;
  };
  const std::string long_name(300, 'x');
  const Case cases[] = {
      {"Open dialog: no name", "", std::string(254, ' ') + '\0'},
      {"fixed name", "epsxe000.mcr", "epsxe000.mcr" + std::string(254 - 12, ' ') + '\0'},
      {"exactly 254", std::string(254, 'y'), std::string(254, 'y') + '\0'},
      {"longer names are cut", long_name, std::string(254, 'x') + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogTexts texts;
    FillNameBuffers(c.default_filename, &texts);
    EXPECT_EQ(BufferText(texts.file), c.expected_file);
    EXPECT_EQ(BufferText(texts.file_title), std::string(254, ' ') + '\0');
  }
}

TEST(MakeOpenFileNameTest, FillsTheShortRecordAndZeroesTheRest) {
  for (DWORD flags : {kOpenDialogFlags, kSaveDialogFlags}) {
    SCOPED_TRACE(flags);
    DialogTexts texts;
    texts.filter = ConvertFilter("A (*.a)|*.a");
    texts.title = "Select a memory card";
    texts.init_dir = "c:\\";
    FillNameBuffers("", &texts);
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x5678);

    const OPENFILENAMEA record = MakeOpenFileName(owner, instance, flags, &texts);

    EXPECT_EQ(record.lStructSize, 76u);
    EXPECT_EQ(record.hwndOwner, owner);
    EXPECT_EQ(record.hInstance, instance);
    EXPECT_EQ(record.lpstrFilter, texts.filter.c_str());
    EXPECT_EQ(record.lpstrFile, texts.file.data());
    EXPECT_EQ(record.nMaxFile, 255u);
    EXPECT_EQ(record.lpstrFileTitle, texts.file_title.data());
    EXPECT_EQ(record.nMaxFileTitle, 255u);
    EXPECT_EQ(record.lpstrInitialDir, texts.init_dir.c_str());
    EXPECT_EQ(record.lpstrTitle, texts.title.c_str());
    EXPECT_EQ(record.Flags, flags);
    EXPECT_EQ(record.lpstrCustomFilter, nullptr);
    EXPECT_EQ(record.nMaxCustFilter, 0u);
    EXPECT_EQ(record.nFilterIndex, 0u);
    EXPECT_EQ(record.nFileOffset, 0u);
    EXPECT_EQ(record.nFileExtension, 0u);
    EXPECT_EQ(record.lpstrDefExt, nullptr);
    EXPECT_EQ(record.lCustData, 0);
    EXPECT_EQ(record.lpfnHook, nullptr);
    EXPECT_EQ(record.lpTemplateName, nullptr);
  }
  EXPECT_EQ(kOpenDialogFlags, 0x1004u);
  EXPECT_EQ(kSaveDialogFlags, 0x2006u);
}

TEST(DialogResultPathTest, TakesTheTextBeforeTheNulWithoutOuterSpaces) {
  struct Case {
    std::string buffer;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Cards\\game.mcr\0" + std::string(200, ' '), "C:\\Cards\\game.mcr"},
      {"  C:\\a b\\c d.mcr   \0junk", "C:\\a b\\c d.mcr"},  // inner spaces stay
      {std::string(254, ' ') + '\0', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::array<char, kDialogBufferSize> buffer{};
    c.buffer.copy(buffer.data(), std::min(c.buffer.size(), buffer.size()));
    EXPECT_EQ(DialogResultPath(buffer), c.expected);
  }
}

}  // namespace
}  // namespace card_ferry

#include "card_conversion/conversion_profile.h"

#include <gtest/gtest.h>

#include "tests/card_bytes.h"

namespace card_ferry {
namespace {

using testing::CardBytes;
using testing::Concat;
using testing::DocumentedVgsHeader;
using testing::TextBytes;

TEST(ProposeOutputPathTest, ReplacesAMatchingExtensionOrAppendsTheTarget) {
  struct Case {
    const ConversionProfile& profile;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {kMarlune, R"(C:\Cards\GAME.MCD)", R"(C:\Cards\GAME.mcr)"},      // letters always lower case
      {kMarlune, R"(C:\Cards\game.mcr)", R"(C:\Cards\game.mcr.mcr)"},  // not Marlune's source
      {kMarlune, R"(C:\Cards\game.mCd)", R"(C:\Cards\game.mcr)"},
      {kQuistor, R"(C:\emu\epsxe000.mcr)", R"(C:\emu\epsxe000.mcd)"},
      {kSorrimel, R"(D:\vgs\card1.Mem)", R"(D:\vgs\card1.mcr)"},
      {kTandrik, R"(C:\Cards\game)", R"(C:\Cards\game.mem)"},
      {kTandrik, R"(C:\Cards\game.mcrx)", R"(C:\Cards\game.mcrx.mem)"},
      {kTandrik, ".mcr", ".mem"},    // four characters are enough
      {kTandrik, "mcr", "mcr.mem"},  // three never match
      {kTandrik, "", ".mem"},
      {kQuistor, R"(C:\a.mcr\b)", R"(C:\a.mcr\b.mcd)"},            // only the end counts
      {kQuistor, "save\xE3\x83\xBB.MCR", "save\xE3\x83\xBB.mcd"},  // UTF-8 name kept as is
      {kQuistor, "x\xCD\xC3\xD2", "x\xCD\xC3\xD2.mcd"},  // non-ASCII bytes never fold to ".mcr"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(ProposeOutputPath(c.profile, c.source), c.expected);
  }
}

TEST(SaveDefaultFilenameTest, FixedNameForEpsxeTargetsOtherwiseTheProposedPath) {
  EXPECT_EQ(SaveDefaultFilename(kMarlune, R"(C:\a.mcr)"), "epsxe000.mcr");
  EXPECT_EQ(SaveDefaultFilename(kSorrimel, R"(C:\a.mcr)"), "epsxe000.mcr");
  EXPECT_EQ(SaveDefaultFilename(kQuistor, R"(C:\a.mcd)"), R"(C:\a.mcd)");
  EXPECT_EQ(SaveDefaultFilename(kTandrik, R"(C:\a.mem)"), R"(C:\a.mem)");
}

TEST(CheckSourceTest, AppliesEachProgramsTest) {
  const CardImage card = CardBytes(131072);
  const CardImage vgs = Concat(DocumentedVgsHeader(), card);
  const CardImage junk = TextBytes("not a card");
  struct Case {
    const char* name;
    const ConversionProfile& profile;
    const CardImage& image;
    bool expected;
  };
  const Case cases[] = {
      {"Marlune card", kMarlune, card, true}, {"Marlune vgs", kMarlune, vgs, false},
      {"Quistor card", kQuistor, card, true}, {"Quistor junk", kQuistor, junk, false},
      {"Sorrimel vgs", kSorrimel, vgs, true}, {"Sorrimel card", kSorrimel, card, false},
      {"Tandrik card", kTandrik, card, true}, {"Tandrik junk", kTandrik, junk, true},
      {"Tandrik vgs", kTandrik, vgs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckSource(c.profile, c.image), c.expected);
  }
}

TEST(ConvertImageTest, CopiesStripsOrAddsTheHeader) {
  const CardImage card = CardBytes(131072);
  const CardImage vgs = Concat(DocumentedVgsHeader(), card);
  EXPECT_EQ(ConvertImage(kMarlune, card), card);
  EXPECT_EQ(ConvertImage(kQuistor, card), card);
  EXPECT_EQ(ConvertImage(kSorrimel, vgs), card);
  EXPECT_EQ(ConvertImage(kTandrik, card), vgs);
}

TEST(ConvertImageTest, TandrikThenSorrimelGivesTheCardBack) {
  for (const CardImage& card : {CardBytes(131072), CardImage{}, TextBytes("x")}) {
    SCOPED_TRACE(card.size());
    EXPECT_EQ(ConvertImage(kSorrimel, ConvertImage(kTandrik, card)), card);
  }
}

}  // namespace
}  // namespace card_ferry

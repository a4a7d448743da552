// The file names that cardferry makes of save names: never a device that
// Windows would open instead of a file, never a name that Windows changes;
// and the paths it writes into a command line to paste: one word that the
// shell takes back as the path, or none.
#include "card_commands/path_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace card_ferry::cli {
namespace {

TEST(FileNameForSaveTest, NamesThatWindowsOpensAsDevicesGetAPrefix) {
  struct Case {
    std::string save_name;
    std::string file_name;
  };
  const Case cases[] = {
      // Every device, in any case.
      {"CON", "_CON"},
      {"con", "_con"},
      {"PRN", "_PRN"},
      {"AUX", "_AUX"},
      {"NuL", "_NuL"},
      {"CONIN$", "_CONIN$"},
      {"conout$", "_conout$"},
      {"COM0", "_COM0"},
      {"COM1", "_COM1"},
      {"com9", "_com9"},
      {"LPT0", "_LPT0"},
      {"LPT9", "_LPT9"},
      // The ports with superscript digits, in UTF-8 and in Windows-1252.
      {"COM\xC2\xB9", "_COM\xC2\xB9"},
      {"COM\xC2\xB2.x", "_COM\xC2\xB2.x"},
      {"LPT\xC2\xB3", "_LPT\xC2\xB3"},
      {"LPT\xB9", "_LPT\xB9"},
      {"COM\xB3.txt", "_COM\xB3.txt"},
      // With any extension, and spaces before it.
      {"CON.x", "_CON.x"},
      {"CON .x", "_CON .x"},
      {"CON   .x", "_CON   .x"},
      {"CONIN$ .x", "_CONIN$ .x"},
      {"CONOUT$.txt", "_CONOUT$.txt"},
      {"NUL.tar.gz", "_NUL.tar.gz"},
      {"com1 .mcs", "_com1 .mcs"},
      {"LPT2..x", "_LPT2..x"},
      // A dot or a space at the end goes; what is left may be a device yet.
      {"CON.", "CON_"},
      {"CON ", "CON_"},
      {"AUX. .", "_AUX. _"},  // still AUX with an extension
      // Names that are no devices stay as they are.
      {"CONSOLE", "CONSOLE"},
      {"CON_", "CON_"},
      {"ACON", "ACON"},
      {" CON", " CON"},
      {"COM", "COM"},
      {"COM10", "COM10"},
      {"COMA", "COMA"},
      {"LPT\xC2\xB4", "LPT\xC2\xB4"},  // an acute accent, no superscript digit
      {"CONIN", "CONIN"},
      {"CON$", "CON$"},
      {"BASLUS-00001GAME0001", "BASLUS-00001GAME0001"},
      // What Windows does not take in a name, or changes, becomes '_'.
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {".hidden", "_hidden"},
      {"save.", "save_"},
      {"save ", "save_"},
      {"tab\there", "tab_here"},
      {"", "save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.save_name + "\"");
    EXPECT_EQ(FileNameForSave(c.save_name), c.file_name);
  }
}

// What a shell is given to paste names the file it was made for, and runs
// nothing: every character that a shell expands is quoted; what cannot be
// written so (a control character, bytes that are no UTF-8) gets no word.
TEST(ShellWordTest, QuotesWhatTheShellWouldReadOtherwiseAndGivesNothingForTheRest) {
  struct Case {
    std::string path;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {"card.mcr", "card.mcr"},
      {"saves/epsxe000.mcr", "saves/epsxe000.mcr"},
      {"-x.mcr", "-x.mcr"},  // the word is plain; RestoreCommand puts "--" before it
#ifdef _WIN32
      {"C:\\Users\\me\\card.mcr", "C:\\Users\\me\\card.mcr"},
      {"My Card.mcr", "\"My Card.mcr\""},
      {"a`id`.mcr", std::nullopt},
      {"$HOME.mcr", std::nullopt},
      {"50%.mcr", std::nullopt},
      {"%PATH%.mcr", std::nullopt},
      {"wow!.mcr", std::nullopt},
      {"it's.mcr", "\"it's.mcr\""},
      {"a&b|c<d>(e)^f;g.mcr", "\"a&b|c<d>(e)^f;g.mcr\""},
      {"a,b.mcr", "\"a,b.mcr\""},
      {"@card.mcr", "\"@card.mcr\""},
      {"\xE2\x80\x9Cquoted\xE2\x80\x9D.mcr", std::nullopt},  // PowerShell's quotes
      {"\xE2\x80\x98it\xE2\x80\x99.mcr", std::nullopt},
      {"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.mcr", "\"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.mcr\""},
#else
      {"My Card.mcr", "'My Card.mcr'"},
      {"a`id`.mcr", "'a`id`.mcr'"},
      {"$HOME.mcr", "'$HOME.mcr'"},
      {"$(touch x).mcr", "'$(touch x).mcr'"},
      {"it's.mcr", "'it'\\''s.mcr'"},
      {"back\\slash.mcr", "'back'\\\\'slash.mcr'"},
      {"quote\"d.mcr", "'quote\"d.mcr'"},
      {"~/card.mcr", "'~/card.mcr'"},
      {"a=b.mcr", "'a=b.mcr'"},
      {"*.mcr", "'*.mcr'"},
      {"a,b+c@d.mcr", "a,b+c@d.mcr"},
      {"!card.mcr", "'!card.mcr'"},
      {"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.mcr", "'\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.mcr'"},
#endif
      {"tab\there.mcr", std::nullopt},
      {"new\nline.mcr", std::nullopt},
      {"esc\x1B[31m.mcr", std::nullopt},
      {"del\x7F.mcr", std::nullopt},
      {"c1\xC2\x9B.mcr", std::nullopt},  // U+009B, a terminal's CSI
      {"latin1\xE9.mcr", std::nullopt},  // no UTF-8
      {"overlong\xC0\xAF.mcr", std::nullopt},
      {"surrogate\xED\xA0\x80.mcr", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.path + "\"");
    EXPECT_EQ(ShellWord(c.path), c.word);
  }
}

TEST(RestoreCommandTest, PutsTheEndOfOptionsBeforeANameThatBeginsWithADash) {
  EXPECT_EQ(RestoreCommand("card.mcr", 4), "cardferry restore card.mcr 4");
#ifdef _WIN32
  EXPECT_EQ(RestoreCommand("-x.mcr", 12), "cardferry restore .\\-x.mcr 12");
  EXPECT_EQ(RestoreCommand("-my card.mcr", 1), "cardferry restore \".\\-my card.mcr\" 1");
  EXPECT_EQ(RestoreCommand("$x.mcr", 1), std::nullopt);
#else
  EXPECT_EQ(RestoreCommand("-x.mcr", 12), "cardferry restore -- -x.mcr 12");
  EXPECT_EQ(RestoreCommand("-my card.mcr", 1), "cardferry restore -- '-my card.mcr' 1");
#endif
  EXPECT_EQ(RestoreCommand("tab\t.mcr", 1), std::nullopt);
}

}  // namespace
}  // namespace card_ferry::cli

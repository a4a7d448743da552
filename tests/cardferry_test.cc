// The real cardferry program, run by a table of cases: each case a folder
// of files before, the arguments, and the exit status, output and folder
// expected after. The same table runs natively and, cross-compiled, under
// Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/card_bytes.h"
#include "tests/card_fixtures.h"
#include "tests/cardferry_runner.h"
#include "tests/container_fixtures.h"
#include "tests/file_faults.h"
#include "tests/strict_json.h"
#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

// The PNG files that cardferry writes are read back with stb's reader, its
// code compiled here for this file alone.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace card_ferry {
namespace {

namespace fs = std::filesystem;
using testing::BlockBytes;
using testing::CardBytes;
using testing::Concat;
using testing::DocumentedVgsHeader;
using testing::Files;
using testing::Lines;
using testing::MakeFiles;
using testing::Outcome;
using testing::ReadFiles;
using testing::RunCardFerryProgram;
using testing::TempFolder;

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif

// An expected line ending in '*' stands for every line that begins with the
// rest of it.
bool LineMatches(const std::string& expected, const std::string& actual) {
  if (!expected.empty() && expected.back() == '*') {
    return actual.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
  }
  return expected == actual;
}

bool LinesMatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!LineMatches(expected[i], actual[i])) return false;
  }
  return true;
}

bool ContainsLines(const std::vector<std::string>& expected,
                   const std::vector<std::string>& actual) {
  for (const std::string& line : expected) {
    bool found = false;
    for (const std::string& candidate : actual) found |= LineMatches(line, candidate);
    if (!found) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct CliCase {
  std::string name;
  Files before;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out;               // standard output, line by line
  std::vector<std::string> err;               // standard error, line by line
  std::optional<Files> after = std::nullopt;  // the folder afterwards; none: as before
  bool out_contains = false;                  // out lists some lines of the output, not all
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

const CardImage kCard = CardBytes(testing::kCardBytes);
const CardImage kVgsCard = Concat(DocumentedVgsHeader(), kCard);
const CardImage kText = testing::TextBytes("hello, this is not a card\n");
// Another card, one byte apart, to tell two conversions' results apart.
const CardImage kOtherVgsCard = [] {
  CardImage card = kVgsCard;
  card[1000] ^= 0xFF;
  return card;
}();

const CardImage kSavesCard = testing::CardWithSaves();
const CardImage kDexDriveCard =
    testing::DexDriveFile(kSavesCard, {{1, "Disc 2, before the last boss"}});

CardImage VgsHeaderChangedAt(std::size_t offset, const CardImage& card = kCard) {
  CardImage file = Concat(DocumentedVgsHeader(), card);
  file[offset] ^= 0x01;
  return file;
}

CardImage DexDriveWithMagic(const std::string& magic) {
  CardImage file = kDexDriveCard;
  std::copy(magic.begin(), magic.end(), file.begin());
  return file;
}

CardImage DamagedCard() {  // a wrong checksum in the directory frame of block 2
  CardImage card = testing::CardWithSaves();
  testing::FrameBytes(card, 2)[127] ^= 0x10;
  return card;
}

const std::vector<std::string> kUsageError = {"cardferry: *", "Run 'cardferry --help'*"};

std::vector<CliCase> ConvertCases() {
  const std::string out_dir = std::string("out") + kSeparator;
  return {
      // Every direction, byte for byte, beside the source.
      {"BleemToEpsxe",
       {{"game.mcd", kCard}},
       {"convert", "--to", "mcr", "game.mcd"},
       0,
       {"game.mcd -> game.mcr"},
       {},
       Files{{"game.mcd", kCard}, {"game.mcr", kCard}}},
      {"EpsxeToBleem",
       {{"game.mcr", kCard}},
       {"convert", "--to", "mcd", "game.mcr"},
       0,
       {"game.mcr -> game.mcd"},
       {},
       Files{{"game.mcr", kCard}, {"game.mcd", kCard}}},
      {"VgsToEpsxe",
       {{"game.mem", kVgsCard}},
       {"convert", "--to", "mcr", "game.mem"},
       0,
       {"game.mem -> game.mcr"},
       {},
       Files{{"game.mem", kVgsCard}, {"game.mcr", kCard}}},
      {"EpsxeToVgs",
       {{"game.mcr", kCard}},
       {"convert", "--to", "mem", "game.mcr"},
       0,
       {"game.mcr -> game.mem"},
       {},
       Files{{"game.mcr", kCard}, {"game.mem", kVgsCard}}},
      {"VgsToBleem",
       {{"game.mem", kVgsCard}},
       {"convert", "--to", "mcd", "game.mem"},
       0,
       {"game.mem -> game.mcd"},
       {},
       Files{{"game.mem", kVgsCard}, {"game.mcd", kCard}}},
      {"BleemToVgs",
       {{"game.mcd", kCard}},
       {"convert", "--to", "mem", "game.mcd"},
       0,
       {"game.mcd -> game.mem"},
       {},
       Files{{"game.mcd", kCard}, {"game.mem", kVgsCard}}},
      // The programs' naming rule: extension letters in lower case, the rest as typed.
      {"ExtensionInCapitals",
       {{"GAME.MCD", kCard}},
       {"convert", "--to", "MCR", "GAME.MCD"},
       0,
       {"GAME.MCD -> GAME.mcr"},
       {},
       Files{{"GAME.MCD", kCard}, {"GAME.mcr", kCard}}},
      {"OtherNameGetsTheExtensionAppended",
       {{"card.dat", kCard}},
       {"convert", "--to", "mem", "card.dat"},
       0,
       {"card.dat -> card.dat.mem"},
       {},
       Files{{"card.dat", kCard}, {"card.dat.mem", kVgsCard}}},
      {"RawCardNameGetsTheNewExtension",
       {{"card.bin", kCard}},
       {"convert", "--to", "mem", "card.bin"},
       0,
       {"card.bin -> card.mem"},
       {},
       Files{{"card.bin", kCard}, {"card.mem", kVgsCard}}},
      // The containers of today's emulators and devices.
      {"DexDriveForDuckStation",
       {{"Final Quest.gme", kDexDriveCard}},
       {"convert", "--to", "mcd", "Final Quest.gme"},
       0,
       {"Final Quest.gme -> Final Quest.mcd"},
       {},
       Files{{"Final Quest.gme", kDexDriveCard}, {"Final Quest.mcd", kSavesCard}}},
      {"DexDriveForRetroArchInAnyLetterCase",
       {{"Final Quest.gme", kDexDriveCard}, {"saves/", {}}},
       {"convert", "--to", "SrM", "-o", "saves/Final Quest.srm", "Final Quest.gme"},
       0,
       {"Final Quest.gme -> saves/Final Quest.srm"},
       {},
       Files{{"Final Quest.gme", kDexDriveCard},
             {"saves/", {}},
             {"saves/Final Quest.srm", kSavesCard}}},
      {"DexDriveNamedLikeARawCardIsReadByItsBytes",
       {{"game.mcr", kDexDriveCard}},
       {"convert", "--to", "mcr", "game.mcr"},
       0,
       {"game.mcr -> game.mcr.mcr"},
       {},
       Files{{"game.mcr", kDexDriveCard}, {"game.mcr.mcr", kSavesCard}}},
      {"ZeroedDexDriveHeader",
       {{"archive.gme", testing::ZeroedDexDriveFile(kSavesCard)}},
       {"convert", "--to", "mem", "archive.gme"},
       0,
       {"archive.gme -> archive.mem"},
       {},
       Files{{"archive.gme", testing::ZeroedDexDriveFile(kSavesCard)},
             {"archive.mem", Concat(DocumentedVgsHeader(), kSavesCard)}}},
      {"ZeroedDexDriveHeaderWrittenAnewWithForce",
       {{"archive.gme", testing::ZeroedDexDriveFile(kSavesCard)}},
       {"convert", "--to", "gme", "--force", "archive.gme"},
       0,
       {"archive.gme -> archive.gme"},
       {},
       Files{{"archive.gme", testing::DexDriveFile(kSavesCard)}}},
      {"RawCardToDexDrive",
       {{"game.srm", kSavesCard}},
       {"convert", "--to", "GME", "game.srm"},
       0,
       {"game.srm -> game.gme"},
       {},
       Files{{"game.srm", kSavesCard}, {"game.gme", testing::DexDriveFile(kSavesCard)}}},
      // A DexDrive card cut after its last block in use, as save archives
      // keep them: the whole card; refused when a save's block is missing.
      {"CutDexDriveCardToRaw",
       {{"archive.gme", CardImage(kDexDriveCard.begin(), kDexDriveCard.begin() + 3904 + 8 * 8192)}},
       {"convert", "--to", "mcr", "archive.gme"},
       0,
       {"archive.gme -> archive.mcr"},
       {},
       Files{{"archive.gme", CardImage(kDexDriveCard.begin(), kDexDriveCard.begin() + 3904 + 8 * 8192)},
             {"archive.mcr", kSavesCard}}},
      {"CutDexDriveCardLackingASavesBlock",
       {{"archive.gme", CardImage(kDexDriveCard.begin(), kDexDriveCard.begin() + 3904 + 4 * 8192)}},
       {"convert", "--to", "mcr", "archive.gme"},
       1,
       {},
       {"cardferry: archive.gme: The DexDrive file ends after block 3, but the card's directory "
        "gives block 4 to a save, and that block is not in the file: the card is not whole, so it "
        "is neither converted nor changed."}},
      {"PspCardToRaw",
       {{"SCEVMC0.VMP", testing::PspCardFile(kSavesCard)}},
       {"convert", "--to", "mcr", "SCEVMC0.VMP"},
       0,
       {"SCEVMC0.VMP -> SCEVMC0.mcr"},
       {},
       Files{{"SCEVMC0.VMP", testing::PspCardFile(kSavesCard)}, {"SCEVMC0.mcr", kSavesCard}}},
      {"PlayStationMagazineCardToVm1",
       {{"disc.psx", testing::PlayStationMagazineFile(kSavesCard)}},
       {"convert", "--to", "vm1", "disc.psx"},
       0,
       {"disc.psx -> disc.vm1"},
       {},
       Files{{"disc.psx", testing::PlayStationMagazineFile(kSavesCard)}, {"disc.vm1", kSavesCard}}},
      // A PSP / PS Vita card, signed: a new one with the seed of zeros, one
      // read from such a card with its own seed, signed anew.
      {"RawCardToPspCard",
       {{"game.mcr", kSavesCard}},
       {"convert", "--to", "vmp", "game.mcr"},
       0,
       {"game.mcr -> game.vmp"},
       {},
       Files{{"game.mcr", kSavesCard}, {"game.vmp", testing::NewPspCardFile(kSavesCard)}}},
      {"PspCardSignedAnewKeepsItsSeedAndName",
       {{"SCEVMC0.VMP", testing::PspCardFile(kSavesCard)}},
       {"convert", "--to", "vmp", "--force", "SCEVMC0.VMP"},
       0,
       {"SCEVMC0.VMP -> SCEVMC0.VMP"},
       {},
       Files{{"SCEVMC0.VMP", testing::SignedPspCardFile(kSavesCard)}}},
      {"SignedPspCardIsAlreadySo",
       {{"SCEVMC0.VMP", testing::SignedPspCardFile(kSavesCard)}},
       {"convert", "--to", "vmp", "--force", "SCEVMC0.VMP"},
       1,
       {},
       {"cardferry: SCEVMC0.VMP: File is already in the PSP / PS Vita format."},
       Files{{"SCEVMC0.VMP", testing::SignedPspCardFile(kSavesCard)}}},
      {"ShortCardToPspCardIsRefused",
       {{"short.mcr", CardImage(kSavesCard.begin(), kSavesCard.begin() + 8192)}},
       {"convert", "--to", "vmp", "short.mcr"},
       1,
       {},
       {"cardferry: short.mcr: A PSP / PS Vita file holds one whole card of 131072 bytes, and "
        "this card is 8192 bytes."}},
      // Formats that are not written: the reason, status 1, nothing written.
      {"PlayStationMagazineCardIsNotWritten",
       {{"game.mcr", kCard}},
       {"convert", "--to", "PSX", "game.mcr"},
       1,
       {},
       {"cardferry: --to psx: Writing a PlayStation Magazine card needs the rest of its 256-byte "
        "header, which is not documented."}},
      {"DexDriveNeedsAWholeCard",
       {{"short.mcr", CardBytes(1000)}},
       {"convert", "--to", "gme", "short.mcr"},
       1,
       {},
       {"cardferry: short.mcr: A DexDrive file holds one whole card of 131072 bytes, and this "
        "card is 1000 bytes."}},
      {"DexDriveCardToDexDriveIsRefused",
       {{"game.gme", kDexDriveCard}},
       {"convert", "--to", "gme", "game.gme"},
       1,
       {},
       {"cardferry: game.gme: File is already in the DexDrive format."}},
      {"DamagedCardConvertsByteForByte",
       {{"damaged.mcr", DamagedCard()}},
       {"convert", "--to", "mem", "damaged.mcr"},
       0,
       {"damaged.mcr -> damaged.mem"},
       {},
       Files{{"damaged.mcr", DamagedCard()},
             {"damaged.mem", Concat(DocumentedVgsHeader(), DamagedCard())}}},
      // --to takes its names in any letter case, and each means its format.
      {"ToInCapitalsWritesThatFormat",
       {{"game.mcd", kCard}},
       {"convert", "--to", "MEM", "game.mcd"},
       0,
       {"game.mcd -> game.mem"},
       {},
       Files{{"game.mcd", kCard}, {"game.mem", kVgsCard}}},
      {"ToMcdInCapitalsWritesABleemCard",
       {{"game.mcr", kCard}},
       {"convert", "--to", "MCD", "game.mcr"},
       0,
       {"game.mcr -> game.mcd"},
       {},
       Files{{"game.mcr", kCard}, {"game.mcd", kCard}}},
      {"ToInMixedCaseKeepsAVgsCardAsItIs",
       {{"game.mem", kVgsCard}},
       {"convert", "--to", "Mem", "game.mem"},
       1,
       {},
       {"cardferry: game.mem: File is already in the VGS format."}},
      // Refused sources leave nothing behind.
      {"TextIsAWrongFormat",
       {{"notes.mcd", kText}},
       {"convert", "--to", "mcr", "notes.mcd"},
       1,
       {},
       {"cardferry: notes.mcd: File is in a wrong format."}},
      {"TextIsAWrongFormatForVgsToo",
       {{"notes.mcr", kText}},
       {"convert", "--to", "mem", "notes.mcr"},
       1,
       {},
       {"cardferry: notes.mcr: File is in a wrong format."}},
      {"LowerCaseSignatureIsAWrongFormat",
       {{"lower.mcd", Concat(testing::TextBytes("mc"), kText)}},
       {"convert", "--to", "mcr", "lower.mcd"},
       1,
       {},
       {"cardferry: lower.mcd: File is in a wrong format."}},
      {"VgsHeaderWithOneByteChangedIsAWrongFormat",
       {{"odd.mem", VgsHeaderChangedAt(0x20)}},
       {"convert", "--to", "mcr", "odd.mem"},
       1,
       {},
       {"cardferry: odd.mem: File is in a wrong format."}},
      {"VgsCardToVgsIsRefused",
       {{"game.mem", kVgsCard}},
       {"convert", "--to", "mem", "game.mem"},
       1,
       {},
       {"cardferry: game.mem: File is already in the VGS format."}},
      {"EpsxeCardToEpsxeIsRefused",
       {{"game.mcr", kCard}},
       {"convert", "--to", "mcr", "game.mcr"},
       1,
       {},
       {"cardferry: game.mcr: File is already in the ePSXe / PSEmu Pro format."}},
      {"EmptyFileIsRefused",
       {{"empty.mcd", {}}},
       {"convert", "--to", "mcr", "empty.mcd"},
       1,
       {},
       {"cardferry: empty.mcd: File is empty."}},
      {"MissingFileIsRefused",
       {},
       {"convert", "--to", "mcr", "gone.mcd"},
       1,
       {},
       {"cardferry: gone.mcd: There is no such file."}},
      // An existing output.
      {"ExistingOutputIsKept",
       {{"game.mcd", kCard}, {"game.mcr", kText}},
       {"convert", "--to", "mcr", "game.mcd"},
       1,
       {},
       {"cardferry: game.mcr: File exists; give --force to replace it."}},
      {"ExistingLargerOutputIsReplacedWithForce",
       {{"game.mcd", kCard}, {"game.mcr", CardImage(200000, 0x55)}},
       {"convert", "--to", "mcr", "--force", "game.mcd"},
       0,
       {"game.mcd -> game.mcr"},
       {},
       Files{{"game.mcd", kCard}, {"game.mcr", kCard}}},
      {"SourceReplacedByItsOwnConversion",
       {{"card.mem", kVgsCard}},
       {"convert", "--to", "mcr", "-f", "-o", "card.mem", "card.mem"},
       0,
       {"card.mem -> card.mem"},
       {},
       Files{{"card.mem", kCard}}},
      // What is in the way of a conversion is named.
      {"FolderAsSourceIsNamed",
       {{"cards/", {}}},
       {"convert", "--to", "mcr", "cards"},
       1,
       {},
       {"cardferry: cards: File could not be read: it is a folder."}},
      {"FolderAsOutputIsNamed",
       {{"game.mcd", kCard}, {"game.mcr/", {}}},
       {"convert", "--to", "mcr", "--force", "game.mcd"},
       1,
       {},
       {"cardferry: game.mcr: File could not be written: it is a folder."}},
      {"OutputInAMissingFolderIsNamed",
       {{"game.mcd", kCard}},
       {"convert", "--to", "mcr", "-o", "nowhere/game.mcr", "game.mcd"},
       1,
       {},
       {"cardferry: nowhere/game.mcr: File could not be written: its folder does not exist."}},
      {"OutputNameTooLongIsNamed",
       {{"game.mcd", kCard}},
       {"convert", "--to", "mcr", "-o", std::string(300, 'n') + ".mcr", "game.mcd"},
       1,
       {},
       {"cardferry: " + std::string(300, 'n') +
        ".mcr: File could not be written: the name is too long."}},
      // One run never writes over what it wrote itself: the second card of
      // one output name is refused, and the first card's output stays.
      {"TwoCardsOfOneNameIntoOneFolder",
       {{"d1/x.mcd", kCard}, {"d2/x.mem", kOtherVgsCard}, {"out/", {}}},
       {"convert", "--to", "mcr", "--force", "--out-dir", "out", "d1/x.mcd", "d2/x.mem"},
       1,
       {"d1/x.mcd -> " + out_dir + "x.mcr"},
       {"cardferry: " + out_dir +
        "x.mcr: File was written from d1/x.mcd in this run; d2/x.mem is not converted over it."},
       Files{{"d1/", {}},
             {"d1/x.mcd", kCard},
             {"d2/", {}},
             {"d2/x.mem", kOtherVgsCard},
             {"out/", {}},
             {"out/x.mcr", kCard}}},
#ifdef _WIN32
      // Names that differ in case only are one file on Windows.
      {"TwoCardsWhoseOutputsDifferInCaseOnly",
       {{"a.mcd", kCard}, {"A.MEM", kOtherVgsCard}},
       {"convert", "--to", "mcr", "--force", "a.mcd", "A.MEM"},
       1,
       {"a.mcd -> a.mcr"},
       {"cardferry: A.mcr: File was written from a.mcd in this run; A.MEM is not converted over "
        "it."},
       Files{{"a.mcd", kCard}, {"A.MEM", kOtherVgsCard}, {"a.mcr", kCard}}},
#endif
      // Several cards, one of them bad: the others are converted.
      {"FolderWithOneBadCard",
       {{"cards/a.mcd", kCard},
        {"cards/b.mcd", kCard},
        {"cards/bad.mcd", kText},
        {"cards/c.mem", kVgsCard},
        {"out/", {}}},
       {"convert", "--to", "mcr", "--out-dir", "out", "cards/a.mcd", "cards/bad.mcd", "cards/b.mcd",
        "cards/c.mem"},
       1,
       {"cards/a.mcd -> " + out_dir + "a.mcr", "cards/b.mcd -> " + out_dir + "b.mcr",
        "cards/c.mem -> " + out_dir + "c.mcr"},
       {"cardferry: cards/bad.mcd: File is in a wrong format."},
       Files{{"cards/", {}},
             {"cards/a.mcd", kCard},
             {"cards/b.mcd", kCard},
             {"cards/bad.mcd", kText},
             {"cards/c.mem", kVgsCard},
             {"out/", {}},
             {"out/a.mcr", kCard},
             {"out/b.mcr", kCard},
             {"out/c.mcr", kCard}}},
      {"OutputFileWithASpace",
       {{"game.mcr", kCard}},
       {"convert", "--to", "mem", "-o", "My Card.mem", "game.mcr"},
       0,
       {"game.mcr -> My Card.mem"},
       {},
       Files{{"game.mcr", kCard}, {"My Card.mem", kVgsCard}}},
      // Names in UTF-8, with spaces, in a folder of such a name.
      {"NamesWithSpacesAndAnyCharacters",
       {{"Kärtchen ☃ 카드/Spiel 1 «é».mcd", kCard}},
       {"convert", "--to", "mem", "Kärtchen ☃ 카드/Spiel 1 «é».mcd"},
       0,
       {"Kärtchen ☃ 카드/Spiel 1 «é».mcd -> Kärtchen ☃ 카드/Spiel 1 «é».mem"},
       {},
       Files{{"Kärtchen ☃ 카드/", {}},
             {"Kärtchen ☃ 카드/Spiel 1 «é».mcd", kCard},
             {"Kärtchen ☃ 카드/Spiel 1 «é».mem", kVgsCard}}},
      // Wrong command lines do nothing at all.
      {"OneOutputFileForTwoCards",
       {{"a.mcd", kCard}, {"b.mcd", kCard}},
       {"convert", "--to", "mcr", "-o", "x.mcr", "a.mcd", "b.mcd"},
       2,
       {},
       {"cardferry: -o names one output file, but 2 cards are given; use --out-dir for "
        "several."}},
      {"OutDirThatIsNoFolder",
       {{"a.mcd", kCard}},
       {"convert", "--to", "mcr", "--out-dir", "nowhere", "a.mcd"},
       2,
       {},
       {"cardferry: nowhere: There is no such folder."}},
      // A script's unset variable is no name.
      {"EmptyOutputFile",
       {{"a.mcd", kCard}},
       {"convert", "--to", "mcr", "-o", "", "a.mcd"},
       2,
       {},
       kUsageError},
      {"EmptyOutDir",
       {{"a.mcd", kCard}},
       {"convert", "--to", "mcr", "--out-dir", "", "a.mcd"},
       2,
       {},
       kUsageError},
      {"OutDirAndOutputFileTogether",
       {{"a.mcd", kCard}, {"out/", {}}},
       {"convert", "--to", "mcr", "--out-dir", "out", "-o", "x.mcr", "a.mcd"},
       2,
       {},
       kUsageError},
      {"UnknownFormat",
       {{"a.mcd", kCard}},
       {"convert", "--to", "txt", "a.mcd"},
       2,
       {},
       kUsageError},
      {"NoFormat", {{"a.mcd", kCard}}, {"convert", "a.mcd"}, 2, {}, kUsageError},
      {"NoFiles", {}, {"convert", "--to", "mcr"}, 2, {}, kUsageError},
      {"NoCommand", {}, {}, 2, {}, kUsageError},
      {"UnknownCommand", {{"a.mcd", kCard}}, {"move", "a.mcd"}, 2, {}, kUsageError},
      {"UnknownOption",
       {{"a.mcd", kCard}},
       {"convert", "--to", "mcr", "--fast", "a.mcd"},
       2,
       {},
       kUsageError},
  };
}

std::vector<CliCase> CheckCases() {
  const CardImage saves = testing::CardWithSaves();
  const std::vector<std::string> saves_report = {
      "saves.mcd: raw card (.mcd), 131072 bytes: a whole card",
      "  directory: 15 frames, checksums right",
      "  block 1: save \"FF7/SAVE01/23:53\", SLUS-00001, America, 3 blocks (1-3), name "
      "\"BASLUS-00001GAME0001\"",
      "  block 4: save \"ＳＡＶＥ　１\", SCES_00344, Europe, 1 block, name \"BESCES_00344SAVE\"",
      "  block 6: save \"データ漢字\", SLPS-01234, Japan, 2 blocks (6, 5), name "
      "\"BISLPS-01234DATA\"",
      "  block 7: deleted save, restorable, \"OLD\", SLUS-00002, America, 1 block, name "
      "\"BASLUS-00002OLD\"",
      "  blocks: 6 in use, 1 deleted, 8 free",
      "saves.mcd: no problems found",
  };
  std::vector<CliCase> cases = {
      {"FormattedCard",
       {{"blank.mcr", testing::FormattedCard()}},
       {"check", "blank.mcr"},
       0,
       {"blank.mcr: raw card (.mcr), 131072 bytes: a whole card",
        "  directory: 15 frames, checksums right", "  saves: none",
        "  blocks: 0 in use, 0 deleted, 15 free", "blank.mcr: no problems found"},
       {}},
      {"CardWithSaves", {{"saves.mcd", saves}}, {"check", "saves.mcd"}, 0, saves_report, {}},
      {"VgsCardWithSaves",
       {{"saves.mem", Concat(DocumentedVgsHeader(), saves)}},
       {"check", "saves.mem"},
       0,
       {"saves.mem: VGS card, 131136 bytes: the 64-byte VGS header and a whole card",
        "  blocks: 6 in use, 1 deleted, 8 free", "saves.mem: no problems found"},
       {},
       std::nullopt,
       true},
      {"DamagedDirectoryFrame",
       {{"damaged.mcr", DamagedCard()}},
       {"check", "damaged.mcr"},
       1,
       {"  directory: 15 frames, 1 with a wrong checksum",
        "  warning: The directory frame of block 2 has a wrong checksum*",
        "damaged.mcr: 1 warning"},
       {},
       std::nullopt,
       true},
      {"TextFile",
       {{"notes.txt", kText}},
       {"check", "notes.txt"},
       1,
       {"notes.txt: unknown format, 26 bytes: not a whole card", "  directory: missing",
        "notes.txt: 2 warnings"},
       {},
       std::nullopt,
       true},
      {"DexDriveCardWithComments",
       {{"Final Quest.gme", kDexDriveCard}},
       {"check", "Final Quest.gme"},
       0,
       {"Final Quest.gme: DexDrive card, 134976 bytes: the 3904-byte DexDrive header and a whole "
        "card",
        "  note: DexDrive comment on block 1: \"Disc 2, before the last boss\".",
        "  directory: 15 frames, checksums right", "*", "*", "*", "*",
        "  blocks: 6 in use, 1 deleted, 8 free", "Final Quest.gme: no problems found"},
       {}},
      {"ZeroedDexDriveHeaderIsANote",
       {{"archive.gme", testing::ZeroedDexDriveFile(kSavesCard)}},
       {"check", "archive.gme"},
       0,
       {"archive.gme: DexDrive card, 134976 bytes: the 3904-byte DexDrive header and a whole card",
        "  note: The 3904-byte header is all zeros, as in many save archives; the file is taken as "
        "a DexDrive card by its size and the card after the header.",
        "archive.gme: no problems found"},
       {},
       std::nullopt,
       true},
      {"SignedPspCard",
       {{"SCEVMC0.VMP", testing::SignedPspCardFile(kSavesCard)}},
       {"check", "SCEVMC0.VMP"},
       0,
       {"SCEVMC0.VMP: PSP / PS Vita card, 131200 bytes: the 128-byte PSP / PS Vita header and a "
        "whole card",
        "  signature right", "  directory: 15 frames, checksums right",
        "SCEVMC0.VMP: no problems found"},
       {},
       std::nullopt,
       true},
      {"PspCardWithAWrongSignature",
       {{"SCEVMC0.VMP", testing::PspCardFile(kSavesCard)}},
       {"check", "SCEVMC0.VMP"},
       1,
       {"SCEVMC0.VMP: PSP / PS Vita card, 131200 bytes: the 128-byte PSP / PS Vita header and a "
        "whole card",
        "  warning: signature wrong: a PSP / PS Vita will refuse this card; `cardferry convert "
        "--to vmp --force CARD` signs it anew",
        "SCEVMC0.VMP: 1 warning"},
       {},
       std::nullopt,
       true},
      {"CutDexDriveCard",
       {{"archive.gme", CardImage(kDexDriveCard.begin(), kDexDriveCard.begin() + 3904 + 8 * 8192)}},
       {"check", "archive.gme"},
       0,
       {"archive.gme: DexDrive card, 69440 bytes: the 3904-byte DexDrive header and a whole card",
        "  note: The file ends after block 7, as DexDrive files in save archives often do; the "
        "card's directory gives blocks 8 to 15 as free, so they are taken as free, formatted "
        "blocks, and the card as a whole one.",
        "  blocks: 6 in use, 1 deleted, 8 free", "archive.gme: no problems found"},
       {},
       std::nullopt,
       true},
      {"DexDriveOneByteShort",
       {{"cut.gme", CardImage(kDexDriveCard.begin(), kDexDriveCard.end() - 1)}},
       {"check", "cut.gme"},
       1,
       {"cut.gme: DexDrive card, 134975 bytes: the 3904-byte DexDrive header and not a whole card",
        "  warning: The card is 131071 bytes, shorter than a whole card*", "cut.gme: 1 warning"},
       {},
       std::nullopt,
       true},
      {"DexDriveWithAWrongMagic",
       {{"odd.gme", DexDriveWithMagic("123-456-STX")}},
       {"check", "odd.gme"},
       1,
       {"odd.gme: unknown format, 134976 bytes: a 3904-byte header and a whole card",
        "  warning: After its first 3904 bytes the file holds what begins like a card (\"MC\"), as "
        "a DexDrive card does, but the file does not begin with \"123-456-STD\", so it is not "
        "taken as one.",
        "  blocks: 6 in use, 1 deleted, 8 free", "odd.gme: 1 warning"},
       {},
       std::nullopt,
       true},
      {"VgsHeaderWithAByteChanged",
       {{"odd.mem", VgsHeaderChangedAt(0x20, kSavesCard)}},
       {"check", "odd.mem"},
       1,
       {"odd.mem: unknown format, 131136 bytes: a 64-byte header and a whole card",
        "  warning: The file begins with \"VgsM\" like a VGS card, but its header differs from the "
        "VGS header at byte 0x20, so it is not taken as one.",
        "odd.mem: 1 warning"},
       {},
       std::nullopt,
       true},
      {"PspCardOneByteLong",
       {{"long.vmp", Concat(testing::PspCardFile(kSavesCard), testing::TextBytes("x"))}},
       {"check", "long.vmp"},
       1,
       {"long.vmp: unknown format, 131201 bytes: a 128-byte header and not a whole card",
        "  warning: After its first 128 bytes the file holds what begins like a card (\"MC\"), as "
        "a "
        "PSP / PS Vita card does, but the file is 131201 bytes, not the 131200 of a PSP / PS Vita "
        "card, so it is not taken as one.",
        "long.vmp: 2 warnings"},
       {},
       std::nullopt,
       true},
      {"OneCardMissing",
       {{"blank.mcr", testing::FormattedCard()}},
       {"check", "gone.mcr", "blank.mcr"},
       1,
       {"blank.mcr: no problems found"},
       {"cardferry: gone.mcr: There is no such file."},
       std::nullopt,
       true},
      {"CheckOfAFolder",
       {{"cards/", {}}},
       {"check", "cards"},
       1,
       {},
       {"cardferry: cards: File could not be read: it is a folder."}},
      {"NoFiles", {}, {"check"}, 2, {}, kUsageError},
  };
  // Every kind of damage is reported, with status 1; the card stays as it was.
  for (const testing::DamagedCard& damaged : testing::DamagedCards()) {
    const std::string file = damaged.name + ".mcr";
    const std::size_t warnings = damaged.expected.size();
    const std::string verdict =
        file + ": " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    cases.push_back({"Damage" + damaged.name,
                     {{file, damaged.bytes}},
                     {"check", file},
                     1,
                     {"  warning: *", verdict},
                     {},
                     std::nullopt,
                     true});
  }
  return cases;
}

// The command line itself: a command that is not one, and files on both
// sides of "--".
std::vector<CliCase> CommandLineCases() {
  return {
      {"UnknownCommandNamesTheNearest",
       {{"s.mcr", kCard}},
       {"chek", "s.mcr"},
       2,
       {},
       {"cardferry: 'chek' is not a command; did you mean 'check'?", "Run 'cardferry --help'*"}},
      {"UnknownCommandFarFromAll",
       {},
       {"frobnicate"},
       2,
       {},
       {"cardferry: 'frobnicate' is not a command", "Run 'cardferry --help'*"}},
      {"FilesOnBothSidesOfTheMark",
       {{"a.mcr", kCard}, {"b.mcr", kCard}},
       {"convert", "--to", "mem", "a.mcr", "--", "b.mcr"},
       0,
       {"a.mcr -> a.mem", "b.mcr -> b.mem"},
       {},
       Files{{"a.mcr", kCard}, {"b.mcr", kCard}, {"a.mem", kVgsCard}, {"b.mem", kVgsCard}}},
      // After the mark, a name that begins with '-' is a file too.
      {"ADashFileAfterTheMark",
       {{"a.mcr", kSavesCard}, {"-x.mcr", kSavesCard}},
       {"check", "a.mcr", "--", "-x.mcr"},
       0,
       {"a.mcr: no problems found", "-x.mcr: no problems found"},
       {},
       std::nullopt,
       true},
      {"TheMarkWithNoFiles", {}, {"check", "--"}, 2, {}, kUsageError},
      // A container's header with nothing behind it is no card to convert.
      {"AHeaderAloneIsNoCard",
       {{"h.mem", DocumentedVgsHeader()}},
       {"convert", "--to", "mcr", "h.mem"},
       1,
       {},
       {"cardferry: h.mem: File holds only the 64-byte VGS header, with no card behind it."}},
      {"AnOutDirThatIsAFile",
       {{"afile", kText}, {"game.mcr", kCard}},
       {"convert", "--to", "mem", "--out-dir", "afile", "game.mcr"},
       2,
       {},
       {"cardferry: afile: It is a file, not a folder."}},
      {"AnIconsOutDirThatIsAFile",
       {{"afile", kText}, {"card.mcr", kSavesCard}},
       {"icons", "card.mcr", "--out-dir", "afile"},
       2,
       {},
       {"cardferry: afile: It is a file, not a folder."}},
      // The save named after the mark is the command's own argument.
      {"AFixedArgumentAfterTheMark",
       {{"card.mcr", kSavesCard}},
       {"export", "card.mcr", "--", "14"},
       1,
       {},
       {"cardferry: card.mcr: No save begins in block 14; 'cardferry check' lists the saves."}},
  };
}

std::vector<CliCase> HelpCases() {
  return {
      {"Help",
       {},
       {"--help"},
       0,
       {"Usage: cardferry*", "  convert*", "  check*"},
       {},
       std::nullopt,
       true},
      {"ConvertHelp",
       {},
       {"convert", "--help"},
       0,
       {"Usage: cardferry convert*", "  --to*"},
       {},
       std::nullopt,
       true},
      {"CheckHelp",
       {},
       {"check", "--help"},
       0,
       {"Usage: cardferry check*"},
       {},
       std::nullopt,
       true},
      {"Version", {}, {"--version"}, 0, {"cardferry " CARD_FERRY_VERSION}, {}},
      {"Formats",
       {},
       {"formats"},
       0,
       {"FORMAT  NAME                  HEADER      ACCESS       USED BY",
        "mcr     ePSXe / PSEmu Pro     none        read, write  ePSXe, PSEmu Pro, PCSX, Mednafen",
        "gme     DexDrive              3904 bytes  read, write  InterAct DexDrive; most save "
        "archives",
        "vmp     PSP / PS Vita         128 bytes   read, write  PSP, PS Vita (PS1 Classics)",
        "  DexDrive: begins with \"123-456-STD\" and a NUL; or is 134976 bytes, with a header of "
        "zeros and \"MC\" after it",
        "Not written: psx. Writing a PlayStation Magazine card needs the rest of its 256-byte "
        "header, which is not documented.",
        "psv          PS3 export                 132 bytes  read, write  PS3 (PS1 saves copied to "
        "USB)"},
       {},
       std::nullopt,
       true},
  };
}

// Single-save files and cards after a save has moved, from the documented
// layouts: a .mcs file is the directory frame of the save's first block and
// then its blocks in chain order; a save put on a card gets directory
// frames as the fixtures write them, and its blocks' bytes.
const CardImage kSaves = testing::CardWithSaves();

CardImage McsOf(int first_block, const std::vector<int>& chain) {
  CardImage card = kSaves;
  CardImage mcs(testing::FrameBytes(card, first_block),
                testing::FrameBytes(card, first_block) + 128);
  return Concat(mcs, BlockBytes(kSaves, chain));
}

// A blank card with saves of kSaves put into the given blocks: (name, the
// blocks there, the blocks on kSaves).
struct Moved {
  std::string name;
  std::vector<int> to;
  std::vector<int> from;
};
CardImage BlankCardWith(const std::vector<Moved>& saves) {
  CardImage card = testing::FormattedCard();
  for (const Moved& save : saves) {
    testing::AddSave(card, {save.to, save.name});
    const CardImage bytes = BlockBytes(kSaves, save.from);
    for (std::size_t i = 0; i < save.to.size(); ++i) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i) * 8192, 8192,
                  card.begin() + static_cast<std::ptrdiff_t>(save.to[i]) * 8192);
    }
  }
  return card;
}

CardImage Vgs(const CardImage& card) { return Concat(DocumentedVgsHeader(), card); }

std::vector<CliCase> SaveCases() {
  const CardImage blank = testing::FormattedCard();
  const CardImage mcs4 = McsOf(4, {4});
  const CardImage with4 = BlankCardWith({{"BESCES_00344SAVE", {1}, {4}}});
  CardImage deleted7 = McsOf(7, {7});  // the deleted save, marked in use
  deleted7[0] = 0x51;
  deleted7[127] = static_cast<std::uint8_t>(deleted7[127] ^ 0xA1 ^ 0x51);
  CardImage full = testing::FormattedCard();  // room for one block, in block 15
  testing::AddSave(full, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "BASLUS-00031FILL"});
  const CardImage damaged = DamagedCard();
  const std::vector<std::string> nothing_put = {
      "cardferry: blank.mcr: Nothing was put on the card."};
  CardImage reused = kSaves;  // a deleted save of two blocks, one of them used again
  testing::AddSave(reused, {{8, 9}, "BASLUS-00003GONE", true});
  testing::AddSave(reused, {{9}, "BASLUS-00004NEW"});
  return {
      // A PSP / PS Vita card takes saves as any card does, and is written
      // back signed, with its own seed; a save of the same name is refused
      // on it as on any card.
      {"ImportOntoAPspCard",
       {{"v.vmp", testing::PspCardFile(blank)}, {"save.mcs", mcs4}},
       {"import", "v.vmp", "save.mcs"},
       0,
       {"save.mcs -> v.vmp, block 1"},
       {},
       Files{{"v.vmp", testing::SignedPspCardFile(with4)}, {"save.mcs", mcs4}}},
      {"ImportOntoAPspCardOfTheSameName",
       {{"v.vmp", testing::PspCardFile(kSaves)}, {"save.mcs", mcs4}},
       {"import", "v.vmp", "save.mcs"},
       1,
       {},
       {"cardferry: v.vmp: The card holds a save named \"BESCES_00344SAVE\" already*"},
       Files{{"v.vmp", testing::PspCardFile(kSaves)}, {"save.mcs", mcs4}}},
      {"CopyOntoAPspCard",
       {{"v.vmp", testing::PspCardFile(blank)}, {"card.mcr", kSaves}},
       {"copy", "card.mcr", "4", "v.vmp"},
       0,
       {"card.mcr block 4 -> v.vmp, block 1"},
       {},
       Files{{"v.vmp", testing::SignedPspCardFile(with4)}, {"card.mcr", kSaves}}},
      // A deleted save named as check lists it is found, and said to be lost.
      {"ExportADeletedSaveThatIsLost",
       {{"card.mcr", reused}},
       {"export", "card.mcr", "BASLUS-00003GONE"},
       1,
       {},
       {"cardferry: card.mcr: The deleted save in block 8 cannot be brought back: block 9 has been "
        "used again, by the save in use that begins there."}},
      // export: by first block or by name; .mcs or raw; from either kind of card.
      {"ExportByBlock",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "4", "-o", "save.mcs"},
       0,
       {"card.mcr block 4 -> save.mcs"},
       {},
       Files{{"card.mcr", kSaves}, {"save.mcs", mcs4}}},
      {"ExportByNameUnderItsName",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "BISLPS-01234DATA"},
       0,
       {"card.mcr block 6 -> BISLPS-01234DATA.mcs"},
       {},
       Files{{"card.mcr", kSaves}, {"BISLPS-01234DATA.mcs", McsOf(6, {6, 5})}}},
      {"ExportRaw",
       {{"card.mem", Vgs(kSaves)}},
       {"export", "card.mem", "6", "-o", "BISLPS-01234DATA"},
       0,
       {"card.mem block 6 -> BISLPS-01234DATA"},
       {},
       Files{{"card.mem", Vgs(kSaves)}, {"BISLPS-01234DATA", BlockBytes(kSaves, {6, 5})}}},
      {"ExportARestorableDeletedSave",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "BASLUS-00002OLD", "-o", "old.MCS"},
       0,
       {"card.mcr block 7 -> old.MCS"},
       {},
       Files{{"card.mcr", kSaves}, {"old.MCS", deleted7}}},
      {"ExportKeepsAnExistingFile",
       {{"card.mcr", kSaves}, {"save.mcs", kText}},
       {"export", "card.mcr", "4", "-o", "save.mcs"},
       1,
       {},
       {"cardferry: save.mcs: File exists; give --force to replace it."}},
      {"ExportReplacesWithForce",
       {{"card.mcr", kSaves}, {"save.mcs", kText}},
       {"export", "-f", "card.mcr", "4", "-o", "save.mcs"},
       0,
       {"card.mcr block 4 -> save.mcs"},
       {},
       Files{{"card.mcr", kSaves}, {"save.mcs", mcs4}}},
      {"ExportOfNoSave",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "9"},
       1,
       {},
       {"cardferry: card.mcr: No save begins in block 9; 'cardferry check' lists the saves."}},
      {"ExportOfAnUnknownName",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "BASLUS-99999"},
       1,
       {},
       {"cardferry: card.mcr: No save is named \"BASLUS-99999\"; 'cardferry check' lists the "
        "saves."}},
      {"ExportFromAFileThatIsNoCard",
       {{"notes.txt", kText}},
       {"export", "notes.txt", "1"},
       1,
       {},
       {"cardferry: notes.txt: File is in a wrong format."}},
      // import: into free blocks, of either kind of card, all or nothing.
      {"ImportMcs",
       {{"blank.mcr", blank}, {"save.mcs", mcs4}},
       {"import", "blank.mcr", "save.mcs"},
       0,
       {"save.mcs -> blank.mcr, block 1"},
       {},
       Files{{"blank.mcr", with4}, {"save.mcs", mcs4}}},
      {"ImportRawNamedAfterTheSave",
       {{"blank.mem", Vgs(blank)}, {"saves/BESCES_00344SAVE", BlockBytes(kSaves, {4})}},
       {"import", "blank.mem", "saves/BESCES_00344SAVE"},
       0,
       {"saves/BESCES_00344SAVE -> blank.mem, block 1"},
       {},
       Files{{"blank.mem", Vgs(with4)},
             {"saves/", {}},
             {"saves/BESCES_00344SAVE", BlockBytes(kSaves, {4})}}},
      // A raw save whose file name is no save's name is given one.
      {"ImportRawWithAName",
       {{"blank.mcr", blank}, {"Tetris (best run).sav.bin", BlockBytes(kSaves, {4})}},
       {"import", "--name", "BESCES_00344SAVE", "blank.mcr", "Tetris (best run).sav.bin"},
       0,
       {"Tetris (best run).sav.bin -> blank.mcr, block 1"},
       {},
       Files{{"blank.mcr", with4}, {"Tetris (best run).sav.bin", BlockBytes(kSaves, {4})}}},
      {"ImportRawWhoseFileNameIsNoSavesName",
       {{"blank.mcr", blank}, {"Tetris (best run).sav.bin", BlockBytes(kSaves, {4})}},
       {"import", "blank.mcr", "Tetris (best run).sav.bin"},
       1,
       {},
       {"cardferry: Tetris (best run).sav.bin: A raw save takes its name on the card from its "
        "file name, and that is not 1 to 20 characters of plain text. Give --name NAME to name "
        "it.",
        "cardferry: blank.mcr: Nothing was put on the card."}},
      {"ImportWithANameForASaveThatCarriesOne",
       {{"blank.mcr", blank}, {"save.mcs", mcs4}},
       {"import", "--name", "BESCES_00344COPY", "blank.mcr", "save.mcs"},
       1,
       {},
       {"cardferry: save.mcs: File is a .mcs file, which carries the save's name itself; a name "
        "is given only to a raw save.",
        "cardferry: blank.mcr: Nothing was put on the card."}},
      {"ImportWithANameForTwoFiles",
       {{"blank.mcr", blank}, {"save.mcs", mcs4}},
       {"import", "--name", "BESCES_00344COPY", "blank.mcr", "save.mcs", "save.mcs"},
       2,
       {},
       {"cardferry: --name names one save, and 2 files are given; give it with one file."}},
      {"ImportWithANameThatIsNone",
       {{"blank.mcr", blank}, {"save.bin", BlockBytes(kSaves, {4})}},
       {"import", "--name", "A name of more than twenty", "blank.mcr", "save.bin"},
       2,
       {},
       kUsageError},
      {"ImportSeveral",
       {{"blank.mcr", blank}, {"save.mcs", mcs4}, {"BISLPS-01234DATA", BlockBytes(kSaves, {6, 5})}},
       {"import", "blank.mcr", "save.mcs", "BISLPS-01234DATA"},
       0,
       {"save.mcs -> blank.mcr, block 1", "BISLPS-01234DATA -> blank.mcr, blocks 2-3"},
       {},
       Files{{"blank.mcr", BlankCardWith({{"BESCES_00344SAVE", {1}, {4}},
                                          {"BISLPS-01234DATA", {2, 3}, {6, 5}}})},
             {"save.mcs", mcs4},
             {"BISLPS-01234DATA", BlockBytes(kSaves, {6, 5})}}},
      {"ImportIntoAFullCard",
       {{"full.mcr", full}, {"data.mcs", McsOf(6, {6, 5})}},
       {"import", "full.mcr", "data.mcs"},
       1,
       {},
       {"cardferry: full.mcr: The save \"BISLPS-01234DATA\" needs 2 blocks, and the card has "
        "room for 1. Nothing was put on the card."}},
      {"ImportOfASaveThatIsThere",
       {{"card.mcr", kSaves}, {"save.mcs", mcs4}},
       {"import", "card.mcr", "save.mcs"},
       1,
       {},
       {"cardferry: card.mcr: The card holds a save named \"BESCES_00344SAVE\" already, in block "
        "4; give --replace to replace it. Nothing was put on the card."}},
      // The save replaces itself in its own block: the card stays byte for byte.
      {"ImportReplacingTheSameSave",
       {{"card.mcr", kSaves}, {"save.mcs", mcs4}},
       {"import", "--replace", "card.mcr", "save.mcs"},
       0,
       {"save.mcs -> card.mcr, block 4"},
       {}},
      {"ImportIntoADamagedCard",
       {{"damaged.mcr", damaged}, {"save.mcs", mcs4}},
       {"import", "damaged.mcr", "save.mcs"},
       1,
       {},
       {"cardferry: damaged.mcr: Nothing was put on the card, which is damaged: The directory "
        "frame of block 2 has a wrong checksum*"}},
      {"ImportOfAFileThatIsNoSave",
       {{"blank.mcr", blank}, {"save.mcs", mcs4}, {"notes.txt", kText}},
       {"import", "blank.mcr", "save.mcs", "notes.txt"},
       1,
       {},
       {"cardferry: notes.txt: File is not a single save*", nothing_put[0]}},
      {"ImportOfACard",
       {{"blank.mcr", blank}, {"other.mcr", kSaves}},
       {"import", "blank.mcr", "other.mcr"},
       1,
       {},
       {"cardferry: other.mcr: File is a memory card, not a single save.", nothing_put[0]}},
      // A card of any container, though its size may be 128 bytes and whole blocks.
      {"ImportOfCardsOfOtherContainers",
       {{"blank.mcr", blank},
        {"other.mem", Vgs(kSaves)},
        {"other.gme", testing::DexDriveFile(kSaves)},
        {"SCEVMC0.VMP", testing::PspCardFile(kSaves)}},
       {"import", "blank.mcr", "other.mem", "other.gme", "SCEVMC0.VMP"},
       1,
       {},
       {"cardferry: other.mem: File is a memory card, not a single save.",
        "cardferry: other.gme: File is a memory card, not a single save.",
        "cardferry: SCEVMC0.VMP: File is a memory card, not a single save.", nothing_put[0]}},
      {"ImportOfAMissingFile",
       {{"blank.mcr", blank}},
       {"import", "blank.mcr", "gone.mcs"},
       1,
       {},
       {"cardferry: gone.mcs: There is no such file.", nothing_put[0]}},
      {"ImportIntoAMissingCard",
       {{"save.mcs", mcs4}},
       {"import", "gone.mcr", "save.mcs"},
       1,
       {},
       {"cardferry: gone.mcr: There is no such file."}},
      // copy: from any kind of card to any other.
      {"CopyFromVgsToPlain",
       {{"card.mem", Vgs(kSaves)}, {"blank.mcr", blank}},
       {"copy", "card.mem", "4", "blank.mcr"},
       0,
       {"card.mem block 4 -> blank.mcr, block 1"},
       {},
       Files{{"card.mem", Vgs(kSaves)}, {"blank.mcr", with4}}},
      {"CopyFromPlainToVgs",
       {{"card.mcd", kSaves}, {"blank.mem", Vgs(blank)}},
       {"copy", "card.mcd", "BISLPS-01234DATA", "blank.mem"},
       0,
       {"card.mcd block 6 -> blank.mem, blocks 1-2"},
       {},
       Files{{"card.mcd", kSaves},
             {"blank.mem", Vgs(BlankCardWith({{"BISLPS-01234DATA", {1, 2}, {6, 5}}}))}}},
      // A DexDrive target keeps its comments, and its header follows the card.
      {"CopyFromPspToDexDrive",
       {{"SCEVMC0.VMP", testing::PspCardFile(kSaves)},
        {"blank.gme", testing::DexDriveFile(blank, {{2, "kept"}})}},
       {"copy", "SCEVMC0.VMP", "4", "blank.gme"},
       0,
       {"SCEVMC0.VMP block 4 -> blank.gme, block 1"},
       {},
       Files{{"SCEVMC0.VMP", testing::PspCardFile(kSaves)},
             {"blank.gme", testing::DexDriveFile(with4, {{2, "kept"}})}}},
      {"CopyOntoANewPspCard",
       {{"card.mcr", kSaves}, {"SCEVMC0.VMP", testing::NewPspCardFile(blank)}},
       {"copy", "card.mcr", "4", "SCEVMC0.VMP"},
       0,
       {"card.mcr block 4 -> SCEVMC0.VMP, block 1"},
       {},
       Files{{"card.mcr", kSaves}, {"SCEVMC0.VMP", testing::NewPspCardFile(with4)}}},
      {"CopyOntoAFullCard",
       {{"card.mcr", kSaves}, {"full.mcr", full}},
       {"copy", "card.mcr", "1", "full.mcr"},
       1,
       {},
       {"cardferry: full.mcr: The save \"BASLUS-00001GAME0001\" needs 3 blocks, and the card "
        "has room for 1. Nothing was put on the card."}},
      {"CopyOntoADamagedCard",
       {{"card.mcr", kSaves}, {"damaged.mcr", damaged}},
       {"copy", "card.mcr", "4", "damaged.mcr"},
       1,
       {},
       {"cardferry: damaged.mcr: Nothing was put on the card, which is damaged*"}},
      {"CopyWithoutATarget", {{"card.mcr", kSaves}}, {"copy", "card.mcr", "4"}, 2, {}, kUsageError},
      {"ExportWithoutASave", {{"card.mcr", kSaves}}, {"export", "card.mcr"}, 2, {}, kUsageError},
      {"ImportWithoutAFile", {{"card.mcr", kSaves}}, {"import", "card.mcr"}, 2, {}, kUsageError},
      {"ExportToAnEmptyName",
       {{"card.mcr", kSaves}},
       {"export", "card.mcr", "4", "-o", ""},
       2,
       {},
       kUsageError},
      {"IconsIntoAnEmptyFolderName",
       {{"card.mcr", kSaves}},
       {"icons", "card.mcr", "--out-dir", ""},
       2,
       {},
       kUsageError},
  };
}

class CardFerryTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CardFerryTest, RunsAsTheTableSays) {
  const CliCase& c = GetParam();
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, c.before);
  const Files before = ReadFiles(root);

  const Outcome outcome = RunCardFerryProgram(c.args, root);

  EXPECT_EQ(outcome.status, c.status) << "out:\n" << outcome.out << "err:\n" << outcome.err;
  const std::vector<std::string> out = Lines(outcome.out);
  if (c.out_contains) {
    EXPECT_TRUE(ContainsLines(c.out, out)) << "expected among:\n"
                                           << Joined(c.out) << "got:\n"
                                           << outcome.out;
  } else {
    EXPECT_TRUE(LinesMatch(c.out, out)) << "expected:\n"
                                        << Joined(c.out) << "got:\n"
                                        << outcome.out;
  }
  EXPECT_TRUE(LinesMatch(c.err, Lines(outcome.err))) << "expected:\n"
                                                     << Joined(c.err) << "got:\n"
                                                     << outcome.err;
  // The whole folder: the outputs, the sources untouched, no temporary file.
  const Files after = ReadFiles(root);
  const Files& expected = c.after ? *c.after : before;
  EXPECT_EQ(after.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << "missing afterwards: " << name;
    } else {
      EXPECT_TRUE(found->second == bytes) << "content differs: " << name;
    }
  }
  for (const auto& entry : after) {
    EXPECT_EQ(expected.count(entry.first), 1u) << "unexpected afterwards: " << entry.first;
  }
}

// Every container to every writable format and back, through the program:
// one run for each target converts every source at once, one run for each
// way back. The outputs are compared with the documented layouts, so that
// the card image is byte for byte what it was and only the container
// differs. A DexDrive file keeps its comments only from DexDrive to
// DexDrive, and one with a header of zeros gets a valid header.
TEST(CardFerryRoundTripTest, EveryContainerToEveryWritableFormatAndBack) {
  const CardImage card = testing::CardWithSaves();
  const std::vector<testing::ContainerFixture> sources = testing::ContainerFixtures();
  const std::vector<std::string> writable = {"mcr", "mcd", "mc", "srm", "bin", "ddf", "vm1",
                                             "sav", "psm", "ps", "mem", "vgs", "gme", "vmp"};
  const auto bytes_of = [&](const std::string& format) {
    if (format == "mem" || format == "vgs") return Concat(DocumentedVgsHeader(), card);
    if (format == "gme") return testing::DexDriveFile(card);
    if (format == "vmp") return testing::NewPspCardFile(card);
    return card;
  };
  const auto stem = [](const std::string& name) { return name.substr(0, name.find('.')); };
  const auto extension = [](const std::string& name) { return name.substr(name.find('.') + 1); };
  TempFolder folder;
  const fs::path root(folder.path());
  Files inputs;
  for (const testing::ContainerFixture& source : sources)
    inputs["in/" + source.file_name] = source.bytes;
  MakeFiles(root, inputs);

  for (const std::string& format : writable) {
    SCOPED_TRACE("to " + format);
    const std::string there = "there/" + format;
    fs::create_directories(root / there);
    std::vector<std::string> args = {"convert", "--to", format, "--out-dir", there};
    std::map<std::string, std::vector<std::string>> back;  // way back: format to files
    for (const testing::ContainerFixture& source : sources) {
      if (extension(source.file_name) == format && source.file_name != "zeroed.gme") continue;
      args.push_back("in/" + source.file_name);
      const std::string output = there + "/" + stem(source.file_name) + "." + format;
      CardImage expected = bytes_of(format);
      if (source.file_name == "dexdrive.gme" && format == "gme") expected = source.bytes;
      back[extension(source.file_name)].push_back(output);
      inputs[output] = expected;
    }
    const Outcome outcome = RunCardFerryProgram(args, root);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const auto& [way, outputs] : back) {
      if (way == "psx" || way == format) continue;  // not written / already so
      const std::string home = "back/" + format;
      fs::create_directories(root / home);
      std::vector<std::string> back_args = {"convert", "--to", way, "--out-dir", home};
      back_args.insert(back_args.end(), outputs.begin(), outputs.end());
      const Outcome returned = RunCardFerryProgram(back_args, root);
      ASSERT_EQ(returned.status, 0) << returned.err;
      for (const std::string& output : outputs) {
        inputs[home + "/" + stem(fs::path(output).filename().string()) + "." + way] = bytes_of(way);
      }
    }
  }
  // Everything that was written, and nothing else.
  const Files after = ReadFiles(root);
  for (const auto& [name, bytes] : inputs) {
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name;
    EXPECT_TRUE(found->second == bytes) << "content differs: " << name;
  }
  for (const auto& entry : after) {
    if (entry.first.back() == '/') continue;
    EXPECT_EQ(inputs.count(entry.first), 1u) << "unexpected afterwards: " << entry.first;
  }
}

std::string CaseName(const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Convert, CardFerryTest, ::testing::ValuesIn(ConvertCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Check, CardFerryTest, ::testing::ValuesIn(CheckCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Saves, CardFerryTest, ::testing::ValuesIn(SaveCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Help, CardFerryTest, ::testing::ValuesIn(HelpCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(CommandLine, CardFerryTest, ::testing::ValuesIn(CommandLineCases()),
                         CaseName);

struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  std::array<int, 4> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

std::optional<Png> ReadPng(const CardImage& bytes) {
  Png png;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &png.width,
                                          &png.height, &channels, 4);
  if (!pixels) return std::nullopt;
  png.rgba.assign(pixels, pixels + static_cast<std::size_t>(png.width * png.height) * 4);
  stbi_image_free(pixels);
  return png;
}

// The fixtures' icons: colour i of the palette is i * 0842h, a grey of 2i
// in 5 bits (8 bits: 2i << 3 | 2i >> 2), colour 0 clear; byte 0 of icon
// frame f is 40h * f, so its pixel (1, 0), the high 4 bits, is colour 4f.
TEST(CardFerryIconsTest, WritesEachSavesIconScaledUp) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}, {"icons/", {}}});
  const Outcome outcome = RunCardFerryProgram({"icons", "card.mcr", "--out-dir", "icons"}, root);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string dir = std::string("icons") + kSeparator;
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{"card.mcr block 1 -> " + dir + "BASLUS-00001GAME0001.png",
                                      "card.mcr block 4 -> " + dir + "BESCES_00344SAVE.png",
                                      "card.mcr block 6 -> " + dir + "BISLPS-01234DATA.png"}));
  EXPECT_EQ(outcome.err, "");
  const Files files = ReadFiles(root);
  struct Row {
    const char* file;
    int frames;
    int grey;  // colour 4f of the last frame
  };
  const Row rows[] = {
      {"icons/BASLUS-00001GAME0001.png", 1, 66},  // colour 4: 8 -> 66
      {"icons/BESCES_00344SAVE.png", 2, 132},     // colour 8: 16 -> 132
      {"icons/BISLPS-01234DATA.png", 3, 198},     // colour 12: 24 -> 198
  };
  EXPECT_EQ(files.size(), 5u);  // the card, the folder and the three icons
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ASSERT_EQ(files.count(row.file), 1u);
    const std::optional<Png> png = ReadPng(files.at(row.file));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 16 * 4 * row.frames);
    ASSERT_EQ(png->height, 16 * 4);
    const int last = 16 * 4 * (row.frames - 1);  // where the last frame begins
    for (int d = 0; d < 16; ++d) {               // pixel (1, 0) is 4 x 4 pixels
      EXPECT_EQ(png->At(last + 4 + d % 4, d / 4),
                (std::array<int, 4>{row.grey, row.grey, row.grey, 255}));
      EXPECT_EQ(png->At(last + d % 4, d / 4)[3], 0);  // pixel (0, 0): colour 0, clear
    }
    EXPECT_EQ(png->At(8, 0), (std::array<int, 4>{16, 16, 16, 255}));  // frame 1, colour 1
  }
}

TEST(CardFerryIconsTest, KeepsFilesAndTellsOfSavesWithoutAnIcon) {
  TempFolder folder;
  const fs::path root(folder.path());
  CardImage card = kSaves;
  testing::TitleFrameBytes(card, 4)[2] = 0x00;  // an icon flag the console does not take
  MakeFiles(root, {{"card.mcr", card}, {"BASLUS-00001GAME0001.png", kText}});
  Outcome outcome = RunCardFerryProgram({"icons", "card.mcr", "--scale", "1"}, root);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{"card.mcr block 6 -> BISLPS-01234DATA.png"}));
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{
                "cardferry: BASLUS-00001GAME0001.png: File exists; give --force to replace it.",
                "cardferry: card.mcr block 4: The save has no icon: its title frame's icon flag is "
                "none of 0x11, 0x12 and 0x13."}));
  const std::optional<Png> png = ReadPng(ReadFiles(root).at("BISLPS-01234DATA.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 48);
  EXPECT_EQ(png->height, 16);

  outcome = RunCardFerryProgram({"icons", "--force", "card.mcr"}, root);
  EXPECT_EQ(outcome.status, 1);  // still no icon for block 4
  EXPECT_TRUE(ReadPng(ReadFiles(root).at("BASLUS-00001GAME0001.png")));

  outcome = RunCardFerryProgram({"icons", "card.mcr", "--out-dir", "nowhere"}, root);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "cardferry: nowhere: There is no such folder.\n");
  EXPECT_EQ(RunCardFerryProgram({"icons", "card.mcr", "--scale", "0"}, root).status, 2);
}

// What export writes, import takes: the blocks of every save come through
// both single-save layouts and a second card byte for byte.
TEST(CardFerrySavesTest, ExportThenImportThenExportGivesTheSameBlocks) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mem", Vgs(kSaves)}, {"blank.mcr", testing::FormattedCard()}});
  const std::vector<std::string> names = {"BASLUS-00001GAME0001", "BESCES_00344SAVE",
                                          "BISLPS-01234DATA", "BASLUS-00002OLD"};
  std::vector<std::string> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string file = i % 2 == 0 ? names[i] + ".mcs" : names[i];  // .mcs and raw
    ASSERT_EQ(RunCardFerryProgram({"export", "card.mem", names[i], "-o", file}, root).status, 0);
    files.push_back(file);
  }
  std::vector<std::string> import = {"import", "blank.mcr"};
  import.insert(import.end(), files.begin(), files.end());
  const Outcome imported = RunCardFerryProgram(import, root);
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Outcome checked = RunCardFerryProgram({"check", "blank.mcr"}, root);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_TRUE(ContainsLines({"  blocks: 7 in use, 0 deleted, 8 free"}, Lines(checked.out)))
      << checked.out;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunCardFerryProgram({"export", "card.mem", name, "-o", "a.raw", "-f"}, root).status,
              0);
    ASSERT_EQ(RunCardFerryProgram({"export", "blank.mcr", name, "-o", "b.raw", "-f"}, root).status,
              0);
    const Files after = ReadFiles(root);
    EXPECT_TRUE(after.at("a.raw") == after.at("b.raw"));
  }
}

// The JSON report is valid JSON and says what the text report says: the
// same files, saves, titles, notes and problems, on cards healthy and not.
TEST(CardFerryCheckJsonTest, SaysWhatTheTextReportSays) {
  TempFolder folder;
  const fs::path root(folder.path());
  const Files files = {{"saves.mcr", kSavesCard},      {"dex.gme", kDexDriveCard},
                       {"damaged.mcd", DamagedCard()}, {"card.mem", Vgs(kSaves)},
                       {"notes.txt", kText},           {"short.mcr", CardBytes(9000)}};
  MakeFiles(root, files);
  std::vector<std::string> args = {"check", "--json"};
  for (const auto& [name, bytes] : files) args.push_back(name);
  const Outcome json_run = RunCardFerryProgram(args, root);
  EXPECT_EQ(json_run.status, 1);  // some of them are not healthy
  std::string why;
  const std::optional<nlohmann::json> document = testing::ParseStrictJson(json_run.out, &why);
  ASSERT_TRUE(document) << why << "\n" << json_run.out;
  ASSERT_TRUE(document->is_array());
  ASSERT_EQ(document->size(), files.size());

  std::size_t i = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // A field that is missing or of another type throws, and fails the test.
    const nlohmann::json& report = (*document)[i++];
    const Outcome text_run = RunCardFerryProgram({"check", name}, root);
    const std::vector<std::string> lines = Lines(text_run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(report.at("file").get<std::string>(), name);
    EXPECT_EQ(report.at("size").get<std::int64_t>(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(report.at("healthy").get<bool>(), text_run.status == 0);
    EXPECT_EQ(report.at("healthy").get<bool>(), lines.back() == name + ": no problems found");
    EXPECT_TRUE(
        LineMatches(name + ": " + report.at("kind").get<std::string>() + ", *", lines.front()))
        << lines.front();

    std::vector<std::string> expected;
    ASSERT_TRUE(report.at("notes").is_array());
    for (const nlohmann::json& note : report.at("notes")) {
      expected.push_back("  note: " + note.at("text").get<std::string>());
    }
    ASSERT_TRUE(report.at("saves").is_array());
    for (const nlohmann::json& save : report.at("saves")) {
      const int first_block = save.at("first_block").get<int>();
      std::string line = "  block " + std::to_string(first_block) + ": *";
      expected.push_back(line);
      // A save without a title frame has the title null.
      const bool titled = save.at("title").is_string();
      const std::string title = titled ? "\"" + save.at("title").get<std::string>() + "\"" : "";
      const std::string save_name = "name \"" + save.at("name").get<std::string>() + "\"";
      const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return LineMatches(line, l) && (!titled || l.find(title) != std::string::npos) &&
               l.find(save_name) != std::string::npos;
      });
      EXPECT_TRUE(found) << "no line for the save in block " << first_block;
      EXPECT_EQ(save.at("title_bytes").get<std::string>().size() % 2, 0u);
    }
    std::size_t warnings = 0;
    for (const std::string& l : lines) warnings += l.rfind("  warning: ", 0) == 0;
    ASSERT_TRUE(report.at("problems").is_array());
    EXPECT_EQ(report.at("problems").size(), warnings);
    for (const nlohmann::json& problem : report.at("problems")) {
      expected.push_back("  warning: " + problem.at("text").get<std::string>());
      EXPECT_FALSE(problem.at("kind").get<std::string>().empty());
    }
    EXPECT_TRUE(ContainsLines(expected, lines)) << text_run.out << json_run.out;
  }
}

#ifndef _WIN32
// A name that is no UTF-8 (Linux takes any bytes but '/' and NUL) still
// gives valid JSON, which the strict reader takes: each byte that is no
// UTF-8 is the text \xNN, as the man page says of "file"; UTF-8 and a
// control character (escaped by JSON) stay as given.
TEST(CardFerryCheckJsonTest, ANameThatIsNoUtf8GivesValidJson) {
  TempFolder folder;
  const fs::path root(folder.path());
  // A byte that begins nothing, a character cut short, an overlong '/', a
  // surrogate in UTF-8, then a UTF-8 letter and a control character.
  const std::string name = "a\xFF-\xC3-\xC0\xAF-\xED\xA0\x80-\xC3\xA9\x01.mcr";
  MakeFiles(root, {{name, kSavesCard}});
  const Outcome run = RunCardFerryProgram({"check", "--json", name}, root);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string why;
  const std::optional<nlohmann::json> document = testing::ParseStrictJson(run.out, &why);
  ASSERT_TRUE(document) << why << "\n" << run.out;
  ASSERT_TRUE(document->is_array());
  ASSERT_EQ(document->size(), 1u);
  EXPECT_EQ((*document)[0].at("file").get<std::string>(),
            "a\\xFF-\\xC3-\\xC0\\xAF-\\xED\\xA0\\x80-\xC3\xA9\x01.mcr");
}

// A name with control characters (Linux takes any bytes but '/' and NUL)
// reaches the terminal escaped, in every line that names it.
TEST(CardFerryPathTextTest, ControlCharactersInANameAreEscaped) {
  TempFolder folder;
  const fs::path root(folder.path());
  const std::string name = "y\x1B]0;TITLE\x07.mcr";
  const std::string shown = "y\\x1B]0;TITLE\\x07";
  MakeFiles(root, {{name, kSavesCard}, {"e\x1B[31m.txt", kText}});
  const Outcome checked = RunCardFerryProgram({"check", name}, root);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(Lines(checked.out).front().rfind(shown + ".mcr: ", 0), 0u) << checked.out;
  const Outcome converted = RunCardFerryProgram({"convert", "--to", "mem", name}, root);
  EXPECT_EQ(converted.out, shown + ".mcr -> " + shown + ".mem\n");
  const Outcome refused = RunCardFerryProgram({"check", "e\x1B[31m.txt"}, root);
  EXPECT_EQ(refused.out.find('\x1B'), std::string::npos) << refused.out;
  EXPECT_EQ(RunCardFerryProgram({"check", "missing\x1B[2J"}, root).err,
            "cardferry: missing\\x1B[2J: There is no such file.\n");
}
#endif

// A single save by itself is checked as one, in every layout, and what
// export writes in a layout, import takes back.
TEST(CardFerrySingleSaveTest, IsCheckedAsASaveAndComesBackThroughEveryLayout) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}, {"blank.mcr", testing::FormattedCard()}});
  for (const std::string layout : {"s.mcs", "s.psx", "s.psv", "BESCES_00344SAVE"}) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(RunCardFerryProgram({"export", "card.mcr", "4", "-o", layout, "-f"}, root).status, 0);
    const Outcome checked = RunCardFerryProgram({"check", layout}, root);
    EXPECT_EQ(checked.status, 0) << checked.out;
    std::vector<std::string> lines = Lines(checked.out);
    // A PS3 save says that its signature is right, which the PS3 asks.
    if (layout == "s.psv") {
      ASSERT_GE(lines.size(), 2u) << checked.out;
      EXPECT_EQ(lines[1], "  signature right");
      lines.erase(lines.begin() + 1);
    }
    ASSERT_EQ(lines.size(), 3u) << checked.out;
    EXPECT_TRUE(LineMatches(layout + ": single save (*", lines[0])) << lines[0];
    EXPECT_TRUE(LineMatches("  save \"*", lines[1])) << lines[1];
    EXPECT_NE(lines[1].find("name \"BESCES_00344SAVE\""), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], layout + ": no problems found");
  }
  for (const std::string layout : {"s.psx", "s.psv"}) {
    SCOPED_TRACE(layout);
    MakeFiles(root, {{"blank.mcr", testing::FormattedCard()}});
    const Outcome imported = RunCardFerryProgram({"import", "blank.mcr", layout}, root);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, layout + " -> blank.mcr, block 1\n");
    EXPECT_TRUE(ReadFiles(root).at("blank.mcr") == BlankCardWith({{"BESCES_00344SAVE", {1}, {4}}}));
  }
}

// export --to psv writes a PS3 save under the name that the PS3 gives its
// own exports (the product code, then the rest of the name in hexadecimal),
// its header as the PS3 writes it, signed with the seed of zeros.
TEST(CardFerrySingleSaveTest, APs3SaveIsNamedAndMadeAsThePs3MakesItsExports) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}});
  const Outcome exported = RunCardFerryProgram({"export", "card.mcr", "6", "--to", "PSV"}, root);
  EXPECT_EQ(exported.status, 0) << exported.err;
  // BISLPS-01234DATA: "BISLPS-01234", then "DATA" as 44 41 54 41.
  const std::string name = "BISLPS-0123444415441.PSV";
  EXPECT_EQ(exported.out, "card.mcr block 6 -> " + name + "\n");
  const Files after = ReadFiles(root);
  ASSERT_EQ(after.count(name), 1u);
  const CardImage& psv = after.at(name);
  CardImage header(0x84, 0x00);
  const std::uint8_t magic[] = {0x00, 'V', 'S', 'P'};
  std::copy(std::begin(magic), std::end(magic), header.begin());
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(0x38, 0x14);
  put32(0x3C, 1);
  put32(0x40, 2 * 8192);
  put32(0x44, 0x84);
  put32(0x48, 0x200);
  put32(0x5C, 2 * 8192);
  put32(0x60, 0x9003);
  const std::string save_name = "BISLPS-01234DATA";
  std::copy(save_name.begin(), save_name.end(), header.begin() + 0x64);
  const CardImage expected = Concat(header, BlockBytes(kSaves, {6, 5}));
  ASSERT_EQ(psv.size(), expected.size());
  // Every byte as the layout says, but the signature's 20 at 1Ch, which
  // check holds to the file.
  CardImage unsigned_psv = psv;
  std::fill_n(unsigned_psv.begin() + 0x1C, 20, 0);
  EXPECT_TRUE(unsigned_psv == expected);
  EXPECT_EQ(Lines(RunCardFerryProgram({"check", name}, root).out).at(1), "  signature right");
  // The save goes back onto a card as it came.
  MakeFiles(root, {{"blank.mcr", testing::FormattedCard()}});
  EXPECT_EQ(RunCardFerryProgram({"import", "blank.mcr", name}, root).status, 0);
  EXPECT_TRUE(ReadFiles(root).at("blank.mcr") ==
              BlankCardWith({{"BISLPS-01234DATA", {1, 2}, {6, 5}}}));
}

// A raw save cut short after the bytes it uses (as PocketStation programs
// are found) is taken as the blocks its title frame gives, and both check
// and import say so.
TEST(CardFerrySingleSaveTest, AShortRawSaveIsPaddedAndSaysSo) {
  TempFolder folder;
  const fs::path root(folder.path());
  Bytes cut = BlockBytes(kSaves, {4});  // its title frame gives 1 block
  cut.resize(6176);
  MakeFiles(root, {{"BESCES_00344SAVE", cut}, {"blank.mcr", testing::FormattedCard()}});
  const std::string note =
      "The file is 6176 bytes, 2016 bytes short of the 1 block its title frame gives; the rest "
      "was taken as zeros.";
  const Outcome checked = RunCardFerryProgram({"check", "BESCES_00344SAVE"}, root);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_TRUE(ContainsLines({"  note: " + note}, Lines(checked.out))) << checked.out;
  const Outcome imported = RunCardFerryProgram({"import", "blank.mcr", "BESCES_00344SAVE"}, root);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "BESCES_00344SAVE: " + note + "\nBESCES_00344SAVE -> blank.mcr, block 1\n");
  Bytes padded = cut;
  padded.resize(8192, 0);
  EXPECT_TRUE(BlockBytes(ReadFiles(root).at("blank.mcr"), {1}) == padded);
}

// A check looks at a card's worth of a file: a file of 5 GiB (sparse here)
// is checked, its size told right, without being read whole, which a 32-bit
// build could not even hold.
TEST(CardFerryCheckTest, AHugeFileIsCheckedFromItsStart) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"huge.mcr", kSavesCard}});
  constexpr std::uint64_t kHuge = std::uint64_t{5} << 30;
  std::error_code error;
  fs::resize_file(root / "huge.mcr", kHuge, error);
  if (error) GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  const Outcome checked = RunCardFerryProgram({"check", "huge.mcr"}, root);
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(ContainsLines({"huge.mcr: raw card (.mcr), 5368709120 bytes: not a whole card",
                             "  warning: The card is 5368709120 bytes, 5368578048 more than a whole "
                             "card of 131072 bytes; the bytes after the card are not read."},
                            Lines(checked.out)))
      << checked.out << checked.err;
}

// The edits look at no more of a file than a card file can hold: a file of
// 5 GiB (sparse here) that begins with a card is refused as a card, and as
// a save, from its start, as check reports it, which a 32-bit build could
// not even hold whole.
TEST(CardFerryEditsTest, AHugeFileIsRefusedFromItsStart) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"huge.mcr", kSavesCard}, {"card.mcr", kSavesCard}});
  constexpr std::uint64_t kHuge = std::uint64_t{5} << 30;
  std::error_code error;
  fs::resize_file(root / "huge.mcr", kHuge, error);
  if (error) GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  const std::string damaged =
      "The card was not changed, as it is damaged: The card is 5368709120 bytes, 5368578048 more "
      "than a whole card of 131072 bytes; the bytes after the card are not read.";
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"delete", "huge.mcr", "4"}, "cardferry: huge.mcr: " + damaged + "\n"},
      {{"restore", "huge.mcr", "7"}, "cardferry: huge.mcr: " + damaged + "\n"},
      {{"copy", "card.mcr", "4", "huge.mcr"}, "cardferry: huge.mcr: " + damaged + "\n"},
      {{"import", "card.mcr", "huge.mcr"},
       "cardferry: huge.mcr: File is a memory card, not a single save.\ncardferry: card.mcr: "
       "Nothing was put on the card.\n"},
  };
  for (const auto& [args, err] : runs) {
    SCOPED_TRACE(args[0]);
    const Outcome outcome = RunCardFerryProgram(args, root);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
  }
  EXPECT_EQ(fs::file_size(root / "huge.mcr"), kHuge);
  const Outcome exported = RunCardFerryProgram({"export", "huge.mcr", "4", "-o", "save.mcs"}, root);
  EXPECT_EQ(exported.status, 0) << exported.err;
}

// Edits of one card at the same time, two imports and a copy: each takes
// the card's edit lock for its whole read, change and write, so that every
// run that says it put its save on the card did, and the card stays
// healthy. Many rounds, for the runs to meet in every order.
TEST(CardFerryEditsTest, EditsOfOneCardAtOnceLoseNoSave) {
#ifdef _WIN32
  constexpr int kRounds = 5;  // each start under Wine takes a good part of a second
#else
  constexpr int kRounds = 20;
#endif
  struct Edit {
    std::vector<std::string> args;
    std::string name;  // of the save it puts on the card
  };
  const std::vector<Edit> edits = {
      {{"import", "c.mcr", "a.mcs"}, "BESCES_00344SAVE"},        // block 4 of kSaves
      {{"import", "c.mcr", "b.mcs"}, "BASLUS-00001GAME0001"},    // blocks 1-3
      {{"copy", "source.mcr", "6", "c.mcr"}, "BISLPS-01234DATA"},  // chain 6, 5
  };
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder folder;
    const fs::path root(folder.path());
    MakeFiles(root, {{"c.mcr", testing::FormattedCard()},
                     {"a.mcs", McsOf(4, {4})},
                     {"b.mcs", McsOf(1, {1, 2, 3})},
                     {"source.mcr", kSaves}});
    std::vector<std::unique_ptr<testing::CardFerryProcess>> runs;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      // Started in a different order each round.
      const Edit& edit = edits[(i + static_cast<std::size_t>(round)) % edits.size()];
      runs.push_back(std::make_unique<testing::CardFerryProcess>(edit.args, root));
    }
    std::vector<Outcome> outcomes;
    for (auto& run : runs) outcomes.push_back(run->Wait());
    const Outcome checked = RunCardFerryProgram({"check", "c.mcr"}, root);
    EXPECT_EQ(checked.status, 0) << checked.out;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const Edit& edit = edits[(i + static_cast<std::size_t>(round)) % edits.size()];
      EXPECT_EQ(outcomes[i].status, 0) << outcomes[i].err;
      if (outcomes[i].status != 0) continue;
      EXPECT_NE(checked.out.find("name \"" + edit.name + "\""), std::string::npos)
          << edit.args[0] << " said it put " << edit.name << " on the card:\n"
          << checked.out;
    }
  }
}

// A DexDrive comment belongs to its save: the blocks a new save takes lose
// the comment of the save that was there, and the other saves keep theirs.
TEST(CardFerrySavesTest, ANewSaveTakesNoOldDexDriveComment) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"dex.gme", testing::DexDriveFile(kSaves, {{1, "Disc 2, before the last boss"},
                                                              {4, "keep me"}})}});
  ASSERT_EQ(RunCardFerryProgram({"export", "dex.gme", "1", "-o", "save.mcs"}, root).status, 0);
  const Outcome imported =
      RunCardFerryProgram({"import", "--replace", "dex.gme", "save.mcs"}, root);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "save.mcs -> dex.gme, blocks 1-3\n");
  const Outcome checked = RunCardFerryProgram({"check", "dex.gme"}, root);
  EXPECT_EQ(checked.out.find("Disc 2"), std::string::npos) << checked.out;
  EXPECT_TRUE(
      ContainsLines({"  note: DexDrive comment on block 4: \"keep me\"."}, Lines(checked.out)))
      << checked.out;
}

TEST(CardFerrySavesTest, AReadOnlyCardIsLeftAsItWas) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"blank.mcr", testing::FormattedCard()}, {"save.mcs", McsOf(4, {4})}});
  const Files before = ReadFiles(root);
  {
    testing::ReadOnlyFile read_only((root / "blank.mcr").string());
    const Outcome outcome = RunCardFerryProgram({"import", "blank.mcr", "save.mcs"}, root);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "cardferry: blank.mcr: File could not be written: it is read-only.\n");
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_TRUE(ReadFiles(root) == before);
}

// new, delete and restore: a blank card as formatting leaves it, in the
// container its name or --to asks for; a save deleted and brought back in
// the card file itself, every other byte of the file kept.
const std::map<int, std::string> kComments = {{1, "Disc 2, before the last boss"}, {4, "keep me"}};

std::vector<CliCase> EditCases() {
  const CardImage blank = testing::FormattedCard();
  const CardImage without4 = testing::WithSaveDeleted(kSaves, {4});
  const CardImage without6 = testing::WithSaveDeleted(kSaves, {6, 5});
  const CardImage dex = testing::DexDriveFile(kSaves, kComments);
  CardImage old_in_use = kSaves;  // a save in use in block 8 of the deleted save's name
  testing::AddSave(old_in_use, {{8}, "BASLUS-00002OLD"});
  const std::string restore_hint = "; to bring it back: cardferry restore ";
  return {
      // new: by the name's extension in any letter case, or by --to.
      {"NewRawCard",
       {},
       {"new", "blank.mcr"},
       0,
       {"blank.mcr: a new blank card (ePSXe / PSEmu Pro)"},
       {},
       Files{{"blank.mcr", blank}}},
      {"NewCardOfAnExtensionInCapitals",
       {},
       {"new", "BLANK.MCD"},
       0,
       {"BLANK.MCD: a new blank card (bleem!)"},
       {},
       Files{{"BLANK.MCD", blank}}},
      {"NewVgsCard",
       {},
       {"new", "blank.mem"},
       0,
       {"blank.mem: a new blank card (VGS)"},
       {},
       Files{{"blank.mem", Vgs(blank)}}},
      {"NewDexDriveCard",
       {},
       {"new", "blank.gme"},
       0,
       {"blank.gme: a new blank card (DexDrive)"},
       {},
       Files{{"blank.gme", testing::DexDriveFile(blank)}}},
      {"NewCardInAFolder",
       {{"saves/", {}}},
       {"new", "saves/Final Quest.srm"},
       0,
       {"saves/Final Quest.srm: a new blank card (RetroArch)"},
       {},
       Files{{"saves/", {}}, {"saves/Final Quest.srm", blank}}},
      {"NewCardInTheFormatThatToNames",
       {},
       {"new", "--to", "Gme", "card.dat"},
       0,
       {"card.dat: a new blank card (DexDrive)"},
       {},
       Files{{"card.dat", testing::DexDriveFile(blank)}}},
      {"NewCardKeepsAnExistingFile",
       {{"blank.mcr", kSaves}},
       {"new", "blank.mcr"},
       1,
       {},
       {"cardferry: blank.mcr: File exists; give --force to replace it."}},
      {"NewCardReplacesAFileWithForce",
       {{"blank.mcr", kSaves}},
       {"new", "-f", "blank.mcr"},
       0,
       {"blank.mcr: a new blank card (ePSXe / PSEmu Pro)"},
       {},
       Files{{"blank.mcr", blank}}},
      {"NewCardOfAnUnknownExtension",
       {},
       {"new", "card.dat"},
       2,
       {},
       {"cardferry: card.dat: The name ends in none of the extensions of the formats that "
        "cardferry writes (.mcr, .mcd, .mc, .srm, .bin, .ddf, .vm1, .sav, .psm, .ps, .mem, .vgs, "
        ".gme, .vmp); give --to FORMAT to choose one."}},
      {"NewCardWithoutAnExtension",
       {},
       {"new", "card"},
       2,
       {},
       {"cardferry: card: The name ends in none of the extensions*"}},
      {"NewPspCard",
       {},
       {"new", "v.vmp"},
       0,
       {"v.vmp: a new blank card (PSP / PS Vita)"},
       {},
       Files{{"v.vmp", testing::NewPspCardFile(blank)}}},
      {"NewCardToAFormatThatIsNone", {}, {"new", "--to", "mcx", "card.mcr"}, 2, {}, kUsageError},
      {"NewCardWithoutAName", {}, {"new"}, 2, {}, kUsageError},
      // delete: by first block or by name, in the container it was read from.
      {"DeleteByBlock",
       {{"card.mcr", kSaves}},
       {"delete", "card.mcr", "4"},
       0,
       {"card.mcr block 4: deleted \"BESCES_00344SAVE\" (block 4)" + restore_hint + "card.mcr 4"},
       {},
       Files{{"card.mcr", without4}}},
      {"DeleteByNameOnAVgsCard",
       {{"card.mem", Vgs(kSaves)}},
       {"delete", "card.mem", "BISLPS-01234DATA"},
       0,
       {"card.mem block 6: deleted \"BISLPS-01234DATA\" (blocks 6, 5)" + restore_hint +
        "card.mem 6"},
       {},
       Files{{"card.mem", Vgs(without6)}}},
      // The comments stay with their blocks, to be there when the save is back.
      {"DeleteOnADexDriveCardKeepsItsComments",
       {{"dex.gme", dex}},
       {"delete", "dex.gme", "BESCES_00344SAVE"},
       0,
       {"dex.gme block 4: deleted \"BESCES_00344SAVE\" (block 4)" + restore_hint + "dex.gme 4"},
       {},
       Files{{"dex.gme", testing::DexDriveFile(without4, kComments)}}},
      {"DeleteShowsANameWithASpaceInQuotes",
       {{"My Card.mcr", kSaves}},
       {"delete", "My Card.mcr", "4"},
       0,
#ifdef _WIN32
       {"My Card.mcr block 4: deleted \"BESCES_00344SAVE\" (block 4)" + restore_hint +
        "\"My Card.mcr\" 4"},
#else
       {"My Card.mcr block 4: deleted \"BESCES_00344SAVE\" (block 4)" + restore_hint +
        "'My Card.mcr' 4"},
#endif
       {},
       Files{{"My Card.mcr", without4}}},
      {"DeleteADeletedSave",
       {{"card.mcr", kSaves}},
       {"delete", "card.mcr", "7"},
       1,
       {},
       {"cardferry: card.mcr: The save in block 7 is deleted already."}},
      {"DeleteByTheNameOfADeletedSave",
       {{"card.mcr", kSaves}},
       {"delete", "card.mcr", "BASLUS-00002OLD"},
       1,
       {},
       {"cardferry: card.mcr: The save in block 7 is deleted already."}},
      {"DeleteOfNoSave",
       {{"card.mcr", kSaves}},
       {"delete", "card.mcr", "2"},
       1,
       {},
       {"cardferry: card.mcr: No save begins in block 2; 'cardferry check' lists the saves."}},
      {"DeleteOnADamagedCard",
       {{"damaged.mcr", DamagedCard()}},
       {"delete", "damaged.mcr", "4"},
       1,
       {},
       {"cardferry: damaged.mcr: The card was not changed, as it is damaged: The directory frame "
        "of block 2 has a wrong checksum*"}},
      {"DeleteOnAPspCard",
       {{"v.vmp", testing::PspCardFile(kSaves)}},
       {"delete", "v.vmp", "4"},
       0,
       {"v.vmp block 4: deleted*"},
       {},
       Files{{"v.vmp", testing::SignedPspCardFile(without4)}}},
      {"DeleteOnAFileThatIsNoCard",
       {{"notes.txt", kText}},
       {"delete", "notes.txt", "1"},
       1,
       {},
       {"cardferry: notes.txt: File is in a wrong format."}},
      {"DeleteOnAMissingCard",
       {},
       {"delete", "gone.mcr", "1"},
       1,
       {},
       {"cardferry: gone.mcr: There is no such file."}},
      {"DeleteWithoutASave", {{"card.mcr", kSaves}}, {"delete", "card.mcr"}, 2, {}, kUsageError},
      // restore: a deleted save whose blocks are all there.
      {"RestoreByBlock",
       {{"card.mcr", without4}},
       {"restore", "card.mcr", "4"},
       0,
       {"card.mcr block 4: restored \"BESCES_00344SAVE\" (block 4)"},
       {},
       Files{{"card.mcr", kSaves}}},
      {"RestoreByNameOnADexDriveCard",
       {{"dex.gme", testing::DexDriveFile(without6, kComments)}},
       {"restore", "dex.gme", "BISLPS-01234DATA"},
       0,
       {"dex.gme block 6: restored \"BISLPS-01234DATA\" (blocks 6, 5)"},
       {},
       Files{{"dex.gme", dex}}},
      {"RestoreTheDeletedSaveOfTheFixture",
       {{"card.mem", Vgs(kSaves)}},
       {"restore", "card.mem", "BASLUS-00002OLD"},
       0,
       {"card.mem block 7: restored \"BASLUS-00002OLD\" (block 7)"},
       {},
       Files{{"card.mem", Vgs(testing::WithSaveDeleted(kSaves, {7}, false))}}},
      {"RestoreASaveInUse",
       {{"card.mcr", kSaves}},
       {"restore", "card.mcr", "BESCES_00344SAVE"},
       1,
       {},
       {"cardferry: card.mcr: The save in block 4 is in use, not deleted, so there is nothing to "
        "bring back."}},
      // By name, the deleted save is meant, and the one in use is named.
      {"RestoreWhenASaveInUseHasItsName",
       {{"card.mcr", old_in_use}},
       {"restore", "card.mcr", "BASLUS-00002OLD"},
       1,
       {},
       {"cardferry: card.mcr: The deleted save in block 7 is named \"BASLUS-00002OLD\", and so is "
        "the save in use in block 8; a card holds one save of a name, so it is not brought "
        "back."}},
      {"RestoreOfAnUnknownName",
       {{"card.mcr", kSaves}},
       {"restore", "card.mcr", "BASLUS-99999"},
       1,
       {},
       {"cardferry: card.mcr: No save is named \"BASLUS-99999\"; 'cardferry check' lists the "
        "saves."}},
      {"RestoreOnAPspCard",
       {{"v.vmp", testing::SignedPspCardFile(without4)}},
       {"restore", "v.vmp", "4"},
       0,
       {"v.vmp block 4: restored*"},
       {},
       Files{{"v.vmp", testing::SignedPspCardFile(kSaves)}}},
      {"RestoreWithoutASave", {{"card.mcr", kSaves}}, {"restore", "card.mcr"}, 2, {}, kUsageError},
  };
}

INSTANTIATE_TEST_SUITE_P(Edits, CardFerryTest, ::testing::ValuesIn(EditCases()), CaseName);

// comment and rename: a save's DexDrive comment, in a DexDrive card's header
// alone, and a save's new name, in every container that is written; each
// card written in its own container, every other byte of the file kept.
std::vector<CliCase> CommentAndRenameCases() {
  const CardImage dex = testing::DexDriveFile(kSaves, kComments);
  const auto comments = [](int block, const std::string& text) {
    std::map<int, std::string> changed = kComments;
    changed[block] = text;
    if (text.empty()) changed.erase(block);
    return changed;
  };
  const auto named = [](const CardImage& card, int block, const std::string& name) {
    return testing::WithSaveNamed(card, block, name);
  };
  CardImage old_in_use = kSaves;  // a save in use in block 8 of the deleted save's name
  testing::AddSave(old_in_use, {{8}, "BASLUS-00002OLD"});
  const std::string no_place =
      " has no place for a comment: only a DexDrive card (.gme) keeps comments, one for each "
      "block, in its header.";
  const std::string name_rule =
      " A save's name is 1 to 20 characters of plain ASCII text (letters, digits, signs and "
      "spaces): its region code, its product code and the game's own name for it.";
  const std::string magazine_refusal =
      "Writing a PlayStation Magazine card needs the rest of its 256-byte header, which is not "
      "documented.";
  return {
      // comment: by first block or by name, the comment of the save's first block.
      {"CommentByBlock",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "4", "Level 3, all stars"},
       0,
       {"dex.gme block 4: the DexDrive comment of \"BESCES_00344SAVE\" set to \"Level 3, all "
        "stars\""},
       {},
       Files{{"dex.gme", testing::DexDriveFile(kSaves, comments(4, "Level 3, all stars"))}}},
      {"CommentByNameOnASaveOfThreeBlocks",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "BASLUS-00001GAME0001", "Disc 1"},
       0,
       {"dex.gme block 1: the DexDrive comment of \"BASLUS-00001GAME0001\" set to \"Disc 1\""},
       {},
       Files{{"dex.gme", testing::DexDriveFile(kSaves, comments(1, "Disc 1"))}}},
      {"CommentOnASaveWithoutOne",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "6", "Japan"},
       0,
       {"dex.gme block 6: the DexDrive comment of \"BISLPS-01234DATA\" set to \"Japan\""},
       {},
       Files{{"dex.gme", testing::DexDriveFile(kSaves, comments(6, "Japan"))}}},
      {"CommentClearedByAnEmptyText",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "1", ""},
       0,
       {"dex.gme block 1: the DexDrive comment of \"BASLUS-00001GAME0001\" cleared"},
       {},
       Files{{"dex.gme", testing::DexDriveFile(kSaves, comments(1, ""))}}},
      // A text that begins with '-' follows "--".
      {"CommentThatBeginsWithADash",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "4", "--", "-- 100% --"},
       0,
       {"dex.gme block 4: the DexDrive comment of \"BESCES_00344SAVE\" set to \"-- 100% --\""},
       {},
       Files{{"dex.gme", testing::DexDriveFile(kSaves, comments(4, "-- 100% --"))}}},
      // A header of zeros is written anew, as every DexDrive card is.
      {"CommentOnADexDriveCardWithAHeaderOfZeros",
       {{"zeroed.gme", testing::ZeroedDexDriveFile(kSaves)}},
       {"comment", "zeroed.gme", "4", "first"},
       0,
       {"zeroed.gme block 4: the DexDrive comment of \"BESCES_00344SAVE\" set to \"first\""},
       {},
       Files{{"zeroed.gme", testing::DexDriveFile(kSaves, {{4, "first"}})}}},
      {"CommentOnARawCard",
       {{"card.mcr", kSaves}},
       {"comment", "card.mcr", "4", "x"},
       1,
       {},
       {"cardferry: card.mcr: A raw card image" + no_place}},
      // The container's reason comes first, whatever the save.
      {"CommentOnAVgsCardOfNoSuchSave",
       {{"card.mem", Vgs(kSaves)}},
       {"comment", "card.mem", "BASLUS-99999", "x"},
       1,
       {},
       {"cardferry: card.mem: A VGS card" + no_place}},
      {"CommentOnAPspCard",
       {{"v.vmp", testing::PspCardFile(kSaves)}},
       {"comment", "v.vmp", "4", "x"},
       1,
       {},
       {"cardferry: v.vmp: A PSP / PS Vita card" + no_place}},
      {"CommentOnAPlayStationMagazineCard",
       {{"m.psx", testing::PlayStationMagazineFile(kSaves)}},
       {"comment", "m.psx", "4", "x"},
       1,
       {},
       {"cardferry: m.psx: " + magazine_refusal}},
      {"CommentOutsideAscii",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "4", "caf\xC3\xA9"},
       1,
       {},
       {"cardferry: dex.gme: A DexDrive comment holds plain ASCII text alone (letters, digits, "
        "signs and spaces), and this one holds \"\xC3\xA9\"."}},
      {"CommentTooLong",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "4", std::string(256, 'x')},
       1,
       {},
       {"cardferry: dex.gme: The comment is 256 characters, and a DexDrive comment holds at most "
        "255."}},
      {"CommentThatIsThereAlready",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "4", "keep me"},
       1,
       {},
       {"cardferry: dex.gme: The DexDrive comment of the save in block 4 is \"keep me\" "
        "already."}},
      {"CommentOfNoSave",
       {{"dex.gme", dex}},
       {"comment", "dex.gme", "2", "x"},
       1,
       {},
       {"cardferry: dex.gme: No save begins in block 2; 'cardferry check' lists the saves."}},
      {"CommentWithoutAText", {{"dex.gme", dex}}, {"comment", "dex.gme", "4"}, 2, {}, kUsageError},
      // rename: the name in the save's first directory frame, and its checksum.
      {"RenameByBlock",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "BESCES_00344SAVF"},
       0,
       {"card.mcr block 4: renamed \"BESCES_00344SAVE\" to \"BESCES_00344SAVF\""},
       {},
       Files{{"card.mcr", named(kSaves, 4, "BESCES_00344SAVF")}}},
      {"RenameByNameASaveOfThreeBlocksOnAVgsCard",
       {{"card.mem", Vgs(kSaves)}},
       {"rename", "card.mem", "BASLUS-00001GAME0001", "BESLES-00001GAME"},
       0,
       {"card.mem block 1: renamed \"BASLUS-00001GAME0001\" to \"BESLES-00001GAME\""},
       {},
       Files{{"card.mem", Vgs(named(kSaves, 1, "BESLES-00001GAME"))}}},
      {"RenameOnADexDriveCardKeepsItsComments",
       {{"dex.gme", dex}},
       {"rename", "dex.gme", "6", "BISLPS-01234DATA2"},
       0,
       {"dex.gme block 6: renamed \"BISLPS-01234DATA\" to \"BISLPS-01234DATA2\""},
       {},
       Files{{"dex.gme", testing::DexDriveFile(named(kSaves, 6, "BISLPS-01234DATA2"), kComments)}}},
      // A PSP / PS Vita card is signed anew.
      {"RenameOnAPspCard",
       {{"v.vmp", testing::PspCardFile(kSaves)}},
       {"rename", "v.vmp", "4", "BESCES_00344SAVF"},
       0,
       {"v.vmp block 4: renamed*"},
       {},
       Files{{"v.vmp", testing::SignedPspCardFile(named(kSaves, 4, "BESCES_00344SAVF"))}}},
      // The name of a deleted save is free, and the run says what it means.
      {"RenameToTheNameOfADeletedSave",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "BASLUS-00002OLD"},
       0,
       {"card.mcr block 4: renamed \"BESCES_00344SAVE\" to \"BASLUS-00002OLD\"; the deleted save "
        "in block 7 has that name too, and cannot be brought back while this save has it"},
       {},
       Files{{"card.mcr", named(kSaves, 4, "BASLUS-00002OLD")}}},
      // A deleted save whose name a save in use took, renamed so that
      // restore can bring it back.
      {"RenameADeletedSaveWhoseNameIsInUse",
       {{"card.mcr", old_in_use}},
       {"rename", "card.mcr", "7", "BASLUS-00002OLDER"},
       0,
       {"card.mcr block 7: renamed \"BASLUS-00002OLD\" to \"BASLUS-00002OLDER\""},
       {},
       Files{{"card.mcr", named(old_in_use, 7, "BASLUS-00002OLDER")}}},
      {"RenameToANameInUse",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "BISLPS-01234DATA"},
       1,
       {},
       {"cardferry: card.mcr: The save in use in block 6 is named \"BISLPS-01234DATA\"; a card "
        "holds one save of a name, so the save in block 4 is not renamed."}},
      {"RenameToTheNameItHas",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "BESCES_00344SAVE", "BESCES_00344SAVE"},
       1,
       {},
       {"cardferry: card.mcr: The save in block 4 is named \"BESCES_00344SAVE\" already."}},
      {"RenameToANameTooLong",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "BESCES-00344ABCDEFGHI"},
       1,
       {},
       {"cardferry: card.mcr: The new name \"BESCES-00344ABCDEFGHI\" is 21 characters long." +
        name_rule}},
      {"RenameToAnEmptyName",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", ""},
       1,
       {},
       {"cardferry: card.mcr: The new name is empty." + name_rule}},
      {"RenameToANameOfNoRegion",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "SLES-00344"},
       1,
       {},
       {"cardferry: card.mcr: The new name \"SLES-00344\" does not begin with a region code, BI "
        "(Japan), BA (America) or BE (Europe), as the name of a save does."}},
      // What was typed is shown so that it steers no terminal.
      {"RenameToANameWithAnEscape",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "4", "BA\x1B[2J"},
       1,
       {},
       {"cardferry: card.mcr: The new name \"BA\\x1B[2J\" holds characters other than plain ASCII "
        "text." +
        name_rule}},
      {"RenameOfANameWithAnEscape",
       {{"card.mcr", kSaves}},
       {"rename", "card.mcr", "BA\x1B[2J", "BASLUS-00001NEW"},
       1,
       {},
       {"cardferry: card.mcr: No save is named \"BA\\x1B[2J\"; 'cardferry check' lists the "
        "saves."}},
      {"RenameOnADamagedCard",
       {{"damaged.mcr", DamagedCard()}},
       {"rename", "damaged.mcr", "4", "BESCES_00344SAVF"},
       1,
       {},
       {"cardferry: damaged.mcr: The card was not changed, as it is damaged: The directory frame "
        "of block 2 has a wrong checksum*"}},
      {"RenameOnAPlayStationMagazineCard",
       {{"m.psx", testing::PlayStationMagazineFile(kSaves)}},
       {"rename", "m.psx", "4", "BESCES_00344SAVF"},
       1,
       {},
       {"cardferry: m.psx: " + magazine_refusal}},
      {"RenameWithoutANewName", {{"card.mcr", kSaves}}, {"rename", "card.mcr", "4"}, 2, {},
       kUsageError},
  };
}

INSTANTIATE_TEST_SUITE_P(CommentAndRename, CardFerryTest,
                         ::testing::ValuesIn(CommentAndRenameCases()), CaseName);

// A comment written is in check's report afterwards, as a note on the
// save's first block, in the text and in the JSON; cleared, it is gone.
TEST(CardFerryEditsTest, CheckShowsACommentWrittenAsANote) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"dex.gme", testing::DexDriveFile(kSaves, kComments)}});
  ASSERT_EQ(RunCardFerryProgram({"comment", "dex.gme", "6", "Japan, 2 blocks"}, root).status, 0);
  const Outcome checked = RunCardFerryProgram({"check", "dex.gme"}, root);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_TRUE(ContainsLines({"  note: DexDrive comment on block 1: \"Disc 2, before the last "
                             "boss\".",
                             "  note: DexDrive comment on block 4: \"keep me\".",
                             "  note: DexDrive comment on block 6: \"Japan, 2 blocks\"."},
                            Lines(checked.out)))
      << checked.out;
  const Outcome json = RunCardFerryProgram({"check", "--json", "dex.gme"}, root);
  EXPECT_NE(json.out.find("\"kind\": \"comment\", \"block\": 6, \"text\": \"DexDrive comment on "
                          "block 6: \\\"Japan, 2 blocks\\\".\""),
            std::string::npos)
      << json.out;
  ASSERT_EQ(RunCardFerryProgram({"comment", "dex.gme", "6", ""}, root).status, 0);
  EXPECT_TRUE(ReadFiles(root).at("dex.gme") == testing::DexDriveFile(kSaves, kComments));
}

// Renaming every save and back, by block and by name, in every container
// that is written: the file comes back byte for byte, a DexDrive card's
// comments and a PSP / PS Vita card's signature included.
TEST(CardFerryEditsTest, RenameAndBackGivesTheFileBackByteForByte) {
  struct InUse {
    std::string block;
    std::string name;
  };
  const std::vector<InUse> saves = {
      {"1", "BASLUS-00001GAME0001"}, {"4", "BESCES_00344SAVE"}, {"6", "BISLPS-01234DATA"}};
  TempFolder folder;
  const fs::path root(folder.path());
  const Files files = {{"raw.mcr", kSaves},
                       {"vgs.mem", Vgs(kSaves)},
                       {"dexdrive.gme", testing::DexDriveFile(kSaves, kComments)},
                       {"psp.vmp", testing::SignedPspCardFile(kSaves)}};
  MakeFiles(root, files);
  bool by_name = false;
  for (const auto& [file, bytes] : files) {
    for (const InUse& save : saves) {
      SCOPED_TRACE(file + " block " + save.block);
      const std::string which = by_name ? save.name : save.block;
      by_name = !by_name;
      const std::string new_name = save.name.substr(0, 12) + "RENAMED";
      const Outcome renamed = RunCardFerryProgram({"rename", file, which, new_name}, root);
      ASSERT_EQ(renamed.status, 0) << renamed.err;
      const Outcome checked = RunCardFerryProgram({"check", file}, root);
      EXPECT_EQ(checked.status, 0) << checked.out;
      EXPECT_NE(checked.out.find("name \"" + new_name + "\""), std::string::npos) << checked.out;
      const Outcome back =
          RunCardFerryProgram({"rename", file, new_name, save.name}, root);
      ASSERT_EQ(back.status, 0) << back.err;
      EXPECT_TRUE(ReadFiles(root).at(file) == bytes);
    }
  }
  EXPECT_TRUE(ReadFiles(root) == files);
}

// Deleting and bringing back every save, by block and by name, in every
// container that is written: the file comes back byte for byte, a DexDrive
// card's comments and header included, also a header of zeros, one whose
// copy of the directory is stale, and one with bytes of no known use.
TEST(CardFerryEditsTest, DeleteThenRestoreGivesTheFileBackByteForByte) {
  struct InUse {
    std::string block;
    std::string name;
  };
  const std::vector<InUse> saves = {
      {"1", "BASLUS-00001GAME0001"}, {"4", "BESCES_00344SAVE"}, {"6", "BISLPS-01234DATA"}};
  TempFolder folder;
  const fs::path root(folder.path());
  CardImage unknown = testing::DexDriveFile(kSaves, kComments);
  for (std::size_t at : {0x0C, 0x0D, 0x35, 0x3F}) unknown[at] = 0x5A;
  const Files files = {{"raw.mcr", kSaves},
                       {"vgs.mem", Vgs(kSaves)},
                       {"dexdrive.gme", testing::DexDriveFile(kSaves, kComments)},
                       {"zeroed.gme", testing::ZeroedDexDriveFile(kSaves)},
                       {"unknown.gme", unknown}};
  MakeFiles(root, files);
  bool by_name = false;
  for (const auto& [file, bytes] : files) {
    for (const InUse& save : saves) {
      SCOPED_TRACE(file + " block " + save.block);
      const std::string which = by_name ? save.name : save.block;
      by_name = !by_name;
      const Outcome deleted = RunCardFerryProgram({"delete", file, which}, root);
      ASSERT_EQ(deleted.status, 0) << deleted.err;
      EXPECT_FALSE(ReadFiles(root).at(file) == bytes);
      const Outcome checked = RunCardFerryProgram({"check", file}, root);
      EXPECT_EQ(checked.status, 0) << checked.out;
      const Outcome restored = RunCardFerryProgram({"restore", file, which}, root);
      ASSERT_EQ(restored.status, 0) << restored.err;
      EXPECT_TRUE(ReadFiles(root).at(file) == bytes);
    }
  }
  EXPECT_TRUE(ReadFiles(root) == files);
}

// A DexDrive header whose copy of the directory is stale is written right by
// the first edit, as the copy must follow the card from then on: the card
// behind it comes back byte for byte, and the file from then on.
TEST(CardFerryEditsTest, AStaleDexDriveCopyOfTheDirectoryIsWrittenRight) {
  const CardImage right = testing::DexDriveFile(kSaves, kComments);
  CardImage stale = right;
  stale[0x15 + 4] = 0xA1;  // the header's copy has block 4 deleted
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"stale.gme", stale}});
  EXPECT_TRUE(ContainsLines({"  note: The header's copy of the directory differs from the card's "
                             "own; a conversion to a DexDrive card, and an edit of this one, "
                             "write it anew."},
                            Lines(RunCardFerryProgram({"check", "stale.gme"}, root).out)));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RunCardFerryProgram({"delete", "stale.gme", "6"}, root).status, 0);
    ASSERT_EQ(RunCardFerryProgram({"restore", "stale.gme", "6"}, root).status, 0);
    EXPECT_TRUE(ReadFiles(root).at("stale.gme") == right) << "round " << round;
  }
}

// A deleted save whose block a save put on the card since has taken cannot
// come back: import takes blocks never used first, so a save of 9 blocks
// takes blocks 8 to 15 and then block 5 of the deleted save in blocks 6, 5.
TEST(CardFerryEditsTest, RestoreIsRefusedWhenABlockWasUsedAgain) {
  CardImage filler = testing::FormattedCard();
  const std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  testing::AddSave(filler, {nine, "BASLUS-00031FILL"});
  const CardImage mcs =
      Concat(CardImage(testing::FrameBytes(filler, 1), testing::FrameBytes(filler, 1) + 128),
             BlockBytes(filler, nine));
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}, {"fill.mcs", mcs}});
  ASSERT_EQ(RunCardFerryProgram({"delete", "card.mcr", "6"}, root).status, 0);
  const Outcome imported = RunCardFerryProgram({"import", "card.mcr", "fill.mcs"}, root);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "fill.mcs -> card.mcr, blocks 8, 9, 10, 11, 12, 13, 14, 15, 5\n");
  const Files before = ReadFiles(root);

  const Outcome restored = RunCardFerryProgram({"restore", "card.mcr", "6"}, root);
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.out, "");
  EXPECT_EQ(restored.err,
            "cardferry: card.mcr: The deleted save in block 6 cannot be brought back: block 5 has "
            "been used again, by the save in use in block 8.\n");
  EXPECT_TRUE(ReadFiles(root) == before);
}

CardImage EditCard(const std::string& name) {
  for (const testing::EditCard& card : testing::EditCards()) {
    if (card.name == name) return card.bytes;
  }
  ADD_FAILURE() << "no edit card " << name;
  return {};
}

// A deleted save whose links were cut comes back whole: the card is then
// healthy, and the save is one that export and delete take like any other.
TEST(CardFerryEditsTest, ASaveWhoseLinksWereCutComesBackWhole) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", EditCard("LinksCut")},
                   {"dex.gme", testing::DexDriveFile(EditCard("LinksCut"))}});
  for (const std::string card : {"card.mcr", "dex.gme"}) {
    SCOPED_TRACE(card);
    const Outcome checked = RunCardFerryProgram({"check", card}, root);
    EXPECT_TRUE(ContainsLines(
        {"  block 8: deleted save, restorable by its size and its blocks' states (its "
         "links were cut)*"},
        Lines(checked.out)))
        << checked.out;
    const Outcome restored = RunCardFerryProgram({"restore", card, "BASLUS-00003CUT"}, root);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, card + " block 8: restored \"BASLUS-00003CUT\" (blocks 8-10)\n");
    const Outcome again = RunCardFerryProgram({"check", card}, root);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(Lines(again.out).back(), card + ": no problems found");
    EXPECT_EQ(RunCardFerryProgram({"export", card, "8", "-o", card + ".mcs"}, root).status, 0);
    const Outcome deleted = RunCardFerryProgram({"delete", card, "8"}, root);
    EXPECT_EQ(deleted.out, card +
                               " block 8: deleted \"BASLUS-00003CUT\" (blocks 8-10); to bring it "
                               "back: cardferry restore " +
                               card + " 8\n");
  }
}

// delete promises a way back only where restore keeps the promise: a save
// whose blocks an older deleted save's broken chain runs into comes back;
// one whose block the whole chain of an older deleted save ends in as well
// does not, and both commands say why in the same words.
TEST(CardFerryEditsTest, DeletePromisesOnlyWhatRestoreDoes) {
  TempFolder folder;
  const fs::path root(folder.path());
  const CardImage reused = EditCard("BlockReused");
  const CardImage in_two = EditCard("BlockInTwo");
  MakeFiles(root, {{"reused.mcr", reused}, {"two.mcr", in_two}});

  const Outcome deleted = RunCardFerryProgram({"delete", "reused.mcr", "8"}, root);
  EXPECT_EQ(deleted.out,
            "reused.mcr block 8: deleted \"BASLUS-00031NEW\" (blocks 8, 5, 9); to bring "
            "it back: cardferry restore reused.mcr 8\n");
  const Outcome old = RunCardFerryProgram({"restore", "reused.mcr", "6"}, root);
  EXPECT_EQ(old.err,
            "cardferry: reused.mcr: The deleted save in block 6 cannot be brought back: "
            "block 5 has been used again, by the save in block 8, which has been deleted "
            "since.\n");
  const Outcome restored = RunCardFerryProgram({"restore", "reused.mcr", "8"}, root);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(ReadFiles(root).at("reused.mcr") == reused);

  const std::string why =
      "block 5 is in the chain of the deleted save in block 6 as well, and the card does not tell "
      "which of the two had it last";
  const Outcome deleted_two = RunCardFerryProgram({"delete", "two.mcr", "BASLUS-00031FILL"}, root);
  EXPECT_EQ(deleted_two.status, 0) << deleted_two.err;
  EXPECT_EQ(
      deleted_two.out,
      "two.mcr block 8: deleted \"BASLUS-00031FILL\" (blocks 8, 9, 10, 11, 12, 13, 14, 15, 5); it "
      "cannot be brought back: " +
          why + "\n");
  const Files after = ReadFiles(root);
  for (const std::string block : {"8", "6"}) {
    const Outcome refused = RunCardFerryProgram({"restore", "two.mcr", block}, root);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "cardferry: two.mcr: The deleted save in block " + block +
                  " cannot be brought back: block 5 is in the chain of the deleted "
                  "save in block " +
                  (block == "8" ? "6" : "8") +
                  " as well, and the card does not tell which of the two had it last.\n");
  }
  EXPECT_TRUE(ReadFiles(root) == after);
}

// The way back that delete offers, pasted into a shell as it is printed,
// brings the save back onto the card it was deleted from and runs nothing
// else, whatever the card's name holds; a name that cannot be written for a
// shell gets the way back in words. Natively in sh (dash) and bash, under
// Wine in cmd.exe.
#ifdef _WIN32
// Runs a line in cmd.exe, in folder, with cardferry's folder on the PATH as
// an installed cardferry is; its exit status, or -1.
int RunInCmd(const std::string& line, const fs::path& folder) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  SetEnvironmentVariableA(
      "PATH", (testing::CardFerryProgram().parent_path().string() + ";" + path).c_str());
  std::string command = "cmd.exe /c " + line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const std::string cwd = folder.string();
  const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      cwd.c_str(), &startup, &process);
  SetEnvironmentVariableA("PATH", path.c_str());
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
#endif

TEST(CardFerryEditsTest, TheWayBackThatDeleteOffersBringsTheSaveBackWhenPasted) {
  struct Name {
    std::string file;
    bool pasteable;
  };
  const std::vector<Name> names = {
      {"card.mcr", true},      {"My Card.mcr", true}, {"-x.mcr", true},   {"it's.mcr", true},
#ifdef _WIN32
      {"a&b (1)^x.mcr", true}, {"a,b;c.mcr", true},   {"50%.mcr", false}, {"$x`y.mcr", false},
#else
      {"a`touch ran`.mcr", true}, {"$(touch ran).mcr", true},
      {"$HOME.mcr", true},        {"back\\slash \"quoted\".mcr", true},
      {"~*?.mcr", true},          {"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.mcr", true},
      {"tab\there.mcr", false},   {"latin1\xE9.mcr", false},
#endif
  };
  const std::string way_back = "; to bring it back: cardferry restore ";
  const std::string in_words = "; to bring it back, give cardferry restore this card and block 4";
  for (const Name& name : names) {
    SCOPED_TRACE(name.file);
    TempFolder folder;
    const fs::path root(folder.path());
    MakeFiles(root, {{name.file, kSaves}});
#ifdef _WIN32
    const std::vector<std::string> shells = {"cmd"};
#else
    const std::vector<std::string> shells = {"sh", "bash"};
#endif
    for (const std::string& shell : shells) {
      SCOPED_TRACE(shell);
      const Outcome deleted = RunCardFerryProgram({"delete", "--", name.file, "4"}, root);
      ASSERT_EQ(deleted.status, 0) << deleted.err;
      const std::string line = Lines(deleted.out).at(0);
      if (!name.pasteable) {
        EXPECT_EQ(line.substr(line.size() - in_words.size()), in_words) << line;
        EXPECT_EQ(line.find(way_back), std::string::npos) << line;
        break;
      }
      const std::size_t at = line.find(way_back);
      ASSERT_NE(at, std::string::npos) << line;
      const std::string command = line.substr(at + std::string("; to bring it back: ").size());
#ifdef _WIN32
      EXPECT_EQ(RunInCmd(command, root), 0) << command;
#else
      const std::optional<testing::ShellResult> run = testing::RunUnixShell(
          "cd " + testing::ShellPath(root.string()) +
          " && PATH=" + testing::ShellPath(testing::CardFerryProgram().parent_path().string()) +
          ":\"$PATH\" " + shell + " -c " + testing::ShellPath(command));
      ASSERT_TRUE(run.has_value());
      EXPECT_EQ(run->status, 0) << command << "\n" << run->output;
#endif
      // The card is back, and nothing else came about.
      EXPECT_TRUE(ReadFiles(root) == (Files{{name.file, kSaves}})) << command;
    }
  }
}

TEST(CardFerryEditsTest, AReadOnlyCardIsLeftAsItWas) {
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}});
  const Files before = ReadFiles(root);
  {
    testing::ReadOnlyFile read_only((root / "card.mcr").string());
    const Outcome outcome = RunCardFerryProgram({"delete", "card.mcr", "4"}, root);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "cardferry: card.mcr: File could not be written: it is read-only.\n");
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_TRUE(ReadFiles(root) == before);
}

}  // namespace
}  // namespace card_ferry

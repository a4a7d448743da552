// cardferry split and merge, run in this process on the file system in
// memory: the names of each layout against the examples of the devices'
// and emulators' documentation, cards of the tests' fixtures split and
// merged back to the same saves byte for byte, saves of one name, full
// cards, cards that exist, and failures and crashes part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "card_commands/new_cards.h"
#include "card_commands/per_game_layouts.h"
#include "card_containers/card_file.h"
#include "memory_card/card_check.h"
#include "memory_card/single_save.h"
#include "tests/card_bytes.h"
#include "tests/card_fixtures.h"
#include "tests/card_sets.h"
#include "tests/cardferry_in_process.h"
#include "tests/container_fixtures.h"
#include "tests/fault_file_system.h"

namespace card_ferry {
namespace {

using testing::CardOf;
using testing::FaultFileSystem;
using testing::FixtureSave;
using testing::FormattedCard;
using testing::SavesOn;
using testing::SavesOnAll;
using testing::SharedCard;
using testing::Step;
using Files = FaultFileSystem::Files;

#ifdef _WIN32
const std::string kSeparator = "\\";
#else
const std::string kSeparator = "/";
#endif

std::string In(const std::string& folder, const std::string& name) {
  return folder + kSeparator + name;
}

using Result = testing::InProcessRun;
using testing::RunIn;

// The files now under a folder, by their names inside it.
Files FilesIn(const FaultFileSystem& fs, const std::string& folder) {
  Files inside;
  for (const auto& [path, bytes] : fs.Now()) {
    if (path.compare(0, folder.size() + 1, folder + kSeparator) == 0) {
      inside[path.substr(folder.size() + 1)] = bytes;
    }
  }
  return inside;
}

std::vector<std::string> NamesOf(const Files& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- Each layout's names, against its documentation's examples ----

struct NamingCase {
  const char* layout;
  std::string game;
  int n;
  CardPlace expected;
  const char* source;  // where the documentation shows it
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.layout << " " << c.game << " " << c.n; }

class PerGameNamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(PerGameNamingTest, NamesTheCardAsTheDocumentationDoes) {
  const NamingCase& c = GetParam();
  const PerGameLayout* layout = FindPerGameLayout(c.layout);
  ASSERT_NE(layout, nullptr);
  const CardPlace place = layout->place(c.game, c.n);
  EXPECT_EQ(place.folder, c.expected.folder) << c.source;
  EXPECT_EQ(place.file, c.expected.file) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Documented, PerGameNamingTest,
    ::testing::Values(
        // DuckStation names a game's card by the game ("Separate Card Per
        // Game", by its code or its title), "_" and the slot:
        // github.com/stenzek/duckstation/issues/750, /2136, /1132.
        NamingCase{"duckstation", "Castlevania Chronicles (USA)", 1,
                   {"", "Castlevania Chronicles (USA)_1.mcd"}, "duckstation issue 2136"},
        NamingCase{"duckstation", "Chrono Cross", 1, {"", "Chrono Cross_1.mcd"},
                   "duckstation issue 2136"},
        NamingCase{"duckstation", "SCUS-94163", 1, {"", "SCUS-94163_1.mcd"},
                   "by the game's code, slot 1"},
        NamingCase{"duckstation", "SCUS-94163", 2, {"", "SCUS-94163_2.mcd"},
                   "by the game's code, slot 2"},
        // The MemCard PRO: a folder per game ID in MemoryCards, its cards
        // GAMEID-1.mcd to -8.mcd: github.com/Pezz82/MemCard-Pro-Packs.
        NamingCase{"memcard-pro", "SLUS-00594", 1, {"SLUS-00594", "SLUS-00594-1.mcd"},
                   "MemCard-Pro-Packs, Metal Gear Solid"},
        NamingCase{"memcard-pro", "SCUS-94228", 2, {"SCUS-94228", "SCUS-94228-2.mcd"},
                   "MemCard-Pro-Packs, Channel 1 Pack"},
        NamingCase{"memcard-pro", "SLUS-00560", 6, {"SLUS-00560", "SLUS-00560-6.mcd"},
                   "MemCard-Pro-Packs, Channel 1 Pack"},
        // The PSP and the PS Vita: PSP/SAVEDATA/GAMEID/SCEVMC0.VMP and
        // SCEVMC1.VMP, the ID without its hyphen (SLUS00067 for Castlevania:
        // Symphony of the Night): the PS3 Developer wiki, PS1 Savedata, and
        // tehppyddistrict.blogspot.com's tutorial.
        NamingCase{"psp", "SLUS-00067", 1, {"SLUS00067", "SCEVMC0.VMP"}, "the tutorial's example"},
        NamingCase{"psp", "SLUS-00067", 2, {"SLUS00067", "SCEVMC1.VMP"}, "psdevwiki, memory card 2"},
        // cardferry's own: the code, then numbered as merge numbers.
        NamingCase{"plain", "SCUS-94163", 1, {"", "SCUS-94163.mcr"}, "the issue's example"},
        NamingCase{"plain", "SCUS-94163", 2, {"", "SCUS-94163-2.mcr"}, "merge's numbers"}),
    [](const auto& row) {
      std::string name = std::string(row.param.layout) + "_" + std::to_string(row.index);
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(PerGameLayoutsTest, EachExampleIsTheFirstCardTheLayoutMakes) {
  for (const PerGameLayout& layout : kPerGameLayouts) {
    const std::string game = std::string(layout.example).substr(0, 10);
    const std::string code = game.find('-') == std::string::npos
                                 ? game.substr(0, 4) + "-" + game.substr(4, 5)
                                 : game;
    const CardPlace place = layout.place(code, 1);
    EXPECT_EQ((place.folder.empty() ? "" : place.folder + "/") + place.file, layout.example)
        << layout.key;
  }
}

TEST(PerGameLayoutsTest, AGameIsTheProductCodeInItsSavesNames) {
  EXPECT_EQ(GameOfSave("BASCUS-94163FF7-S01"), "SCUS-94163");
  EXPECT_EQ(GameOfSave("BESCES_00344SAVE"), "SCES_00344");
  EXPECT_EQ(GameOfSave("BASLUS-00892"), "SLUS-00892");
  // What no file name takes becomes '_', as in the names of exported saves.
  EXPECT_EQ(GameOfSave("BASL/S:00001GAME"), "SL_S_00001");
  EXPECT_EQ(GameOfSave("BA"), "BA");
}

TEST(PerGameLayoutsTest, ALayoutIsNamedInAnyLetterCase) {
  EXPECT_EQ(FindPerGameLayout("DuckStation"), FindPerGameLayout("duckstation"));
  EXPECT_EQ(FindPerGameLayout("MEMCARD-PRO")->key, "memcard-pro");
  EXPECT_EQ(FindPerGameLayout("epsxe"), nullptr);
  EXPECT_EQ(PerGameLayoutKeys(), "plain, duckstation, memcard-pro, psp");
}

// ---- Split, end to end ----

TEST(SplitTest, EachLayoutWritesOneCardPerGameUnderItsNames) {
  struct Expected {
    const char* layout;
    std::vector<std::string> files;  // under out, in the order written
  };
  const std::vector<Expected> expected = {
      {"plain", {"SLUS-00892.mcr", "SCUS-94163.mcr", "SCUS-94423.mcr"}},
      {"duckstation", {"SLUS-00892_1.mcd", "SCUS-94163_1.mcd", "SCUS-94423_1.mcd"}},
      {"memcard-pro",
       {In("SLUS-00892", "SLUS-00892-1.mcd"), In("SCUS-94163", "SCUS-94163-1.mcd"),
        In("SCUS-94423", "SCUS-94423-1.mcd")}},
  };
  const CardImage card = SharedCard();
  const std::map<std::string, Bytes> all = SavesOn(card);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.layout);
    FaultFileSystem fs;
    fs.AddFile("epsxe000.mcr", card);
    fs.AddEntry("out", EntryKind::kFolder);
    const Result run = RunIn(fs, {"split", "epsxe000.mcr", "--out-dir", "out", "--layout", e.layout});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  "epsxe000.mcr block 8: the deleted save \"BASCUS-94423OLD\" is left out",
                  In("out", e.files[0]) + ": 2 saves, 2 blocks",
                  In("out", e.files[1]) + ": 1 save, 3 blocks",
                  In("out", e.files[2]) + ": 1 save, 2 blocks",
                  "4 saves from 1 card onto 3 cards"}));
    const Files out = FilesIn(fs, "out");
    std::vector<std::string> sorted = e.files;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(NamesOf(out), sorted);
    // The saves of both discs of one game are on one card.
    const std::map<std::string, Bytes> ff8 = SavesOn(out.at(e.files[0]));
    EXPECT_EQ(ff8, (std::map<std::string, Bytes>{{"BASLUS-00892FF8-01", all.at("BASLUS-00892FF8-01")},
                                                {"BASLUS-00892FF8-02", all.at("BASLUS-00892FF8-02")}}));
    EXPECT_EQ(SavesOn(out.at(e.files[1])),
              (std::map<std::string, Bytes>{{"BASCUS-94163FF7-S01", all.at("BASCUS-94163FF7-S01")}}));
    // Raw cards, as DuckStation and the MemCard PRO keep them.
    for (const auto& [name, bytes] : out) {
      EXPECT_EQ(bytes.size(), testing::kCardBytes) << name;
      EXPECT_EQ(SplitCardFile(bytes).container->id, ContainerId::kRaw) << name;
    }
    EXPECT_EQ(fs.Now().at("epsxe000.mcr"), card) << "the card split is not changed";
  }
}

// Every card of the fixtures, of every container, and the shared card,
// split in each layout that is written and merged back: the same saves,
// byte for byte, each split card healthy and holding one game.
struct RoundTripCase {
  std::string name;
  Bytes file;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  for (const testing::ContainerFixture& fixture : testing::ContainerFixtures()) {
    cases.push_back({fixture.file_name, fixture.bytes});
  }
  cases.push_back({"shared.mcr", SharedCard()});
  // A full card: every block in use, by five games.
  cases.push_back({"full.mcd", CardOf({{{1, 2, 3, 4, 5}, "BISLPS-01234RPG", false, "RPG"},
                                       {{6, 7, 8, 9}, "BASLUS-00594MGS", false, "MGS"},
                                       {{10, 11, 12, 13}, "BESLES-02080GT2", false, "GT2"},
                                       {{14}, "BASLUS-00594MGS2", false, "MGS VR"},
                                       {{15}, "BESCES-00001CRASH", false, "CRASH"}})});
  return cases;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, SplitAndMergedBackGivesTheSameSaves) {
  const RoundTripCase& c = GetParam();
  const std::map<std::string, Bytes> original = SavesOn(c.file);
  ASSERT_FALSE(original.empty());
  for (const PerGameLayout& layout : kPerGameLayouts) {
    if (!ContainerOf(layout.container).Writable()) continue;
    SCOPED_TRACE(layout.key);
    FaultFileSystem fs;
    fs.AddFile(c.name, c.file);
    fs.AddEntry("out", EntryKind::kFolder);
    const Result split =
        RunIn(fs, {"split", "--layout", std::string(layout.key), "--out-dir", "out", c.name});
    ASSERT_EQ(split.status, 0) << split.err;
    const Files cards = FilesIn(fs, "out");
    std::vector<Bytes> bytes;
    std::vector<std::string> args = {"merge", "-o", "all.gme"};
    for (const auto& [name, card] : cards) {
      bytes.push_back(card);
      args.push_back(In("out", name));
      // One game on each card, under that game's name.
      std::string game;
      for (const auto& [save, blocks] : SavesOn(card)) {
        if (game.empty()) game = GameOfSave(save);
        EXPECT_EQ(GameOfSave(save), game) << name;
      }
      const CardPlace place = layout.place(game, 1);
      EXPECT_EQ(name, place.folder.empty() ? place.file : In(place.folder, place.file));
    }
    EXPECT_EQ(SavesOnAll(bytes), original);
    const Result merge = RunIn(fs, args);
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(SavesOn(fs.Now().at("all.gme")), original);
    EXPECT_EQ(SplitCardFile(fs.Now().at("all.gme")).container->id, ContainerId::kDexDrive);
    EXPECT_EQ(fs.Now().at(c.name), c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& row) {
                           std::string name = row.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// Per-game cards of a game on several devices and emulators: merged onto
// one shared card, a save found on two of them byte for byte goes on once.
TEST(MergeTest, PerGameCardsOfAnyContainerGoOntoOneSharedCard) {
  const FixtureSave ff7 = {{1, 2, 3}, "BASCUS-94163FF7-S01", false, "FF7"};
  const FixtureSave ff8 = {{1}, "BASLUS-00892FF8-01", false, "FF8"};
  const FixtureSave ape = {{1, 2}, "BASCUS-94423APE", false, "APE"};
  FaultFileSystem fs;
  fs.AddFile("SCUS-94163_1.mcd", CardOf({ff7}));
  fs.AddFile("SLUS00892.vmp", testing::PspCardFile(CardOf({ff8})));
  fs.AddFile("SCUS-94423-1.mcd", CardOf({ape}));
  fs.AddFile("copy.gme", testing::DexDriveFile(CardOf({ff7})));
  const Result run = RunIn(fs, {"merge", "SCUS-94163_1.mcd", "SLUS00892.vmp", "SCUS-94423-1.mcd",
                                "copy.gme", "-o", "shared_card_1.mcd"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "copy.gme block 1: the same save as SCUS-94163_1.mcd block 1, byte for byte; it "
                "is put once",
                "shared_card_1.mcd: 3 saves, 6 blocks", "3 saves from 4 cards onto 1 card"}));
  const std::map<std::string, Bytes> merged = SavesOn(fs.Now().at("shared_card_1.mcd"));
  EXPECT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged.at("BASLUS-00892FF8-01"), SavesOn(CardOf({ff8})).at("BASLUS-00892FF8-01"));
  // In the order given: the first file's save first.
  const CardCheck check = CheckCard(fs.Now().at("shared_card_1.mcd"));
  ASSERT_EQ(check.saves.size(), 3u);
  EXPECT_EQ(check.saves[0].file_name, "BASCUS-94163FF7-S01");
  EXPECT_EQ(check.saves[1].file_name, "BASLUS-00892FF8-01");
  EXPECT_EQ(check.saves[2].file_name, "BASCUS-94423APE");
}

TEST(MergeTest, SingleSavesOfEveryLayoutAreMergedToo) {
  const CardImage card = testing::CardWithSaves();
  const CardCheck check = CheckCard(card);
  SingleSave one, two;
  ASSERT_TRUE(TakeSave(card, check.saves[0], &one).ok());
  ASSERT_TRUE(TakeSave(card, check.saves[2], &two).ok());
  FaultFileSystem fs;
  fs.AddFile("BASLUS-00001GAME0001.mcs", McsFile(one));
  fs.AddFile("BISLPS-01234DATA", RawSave(two));
  const Result run =
      RunIn(fs, {"merge", "BASLUS-00001GAME0001.mcs", "BISLPS-01234DATA", "-o", "card.mem"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"card.mem: 2 saves, 5 blocks",
                                                      "2 saves from 2 files onto 1 card"}));
  EXPECT_EQ(SavesOn(fs.Now().at("card.mem")),
            (std::map<std::string, Bytes>{{one.name, one.blocks}, {two.name, two.blocks}}));
  EXPECT_EQ(SplitCardFile(fs.Now().at("card.mem")).container->id, ContainerId::kVgs);
}

// ---- Saves of one name ----

// Two cards with a save of one name whose bytes differ (the fixtures' bytes
// depend on the blocks the save is in).
const FixtureSave kEarlier = {{1, 2}, "BASLUS-00001GAME0001", false, "EARLIER"};
const FixtureSave kLater = {{3, 4}, "BASLUS-00001GAME0001", false, "LATER"};
const FixtureSave kOther = {{5}, "BASLUS-00002OTHER", false, "OTHER"};

TEST(SameNameTest, TwoDifferentSavesOfOneNameAreRefusedWithBothNamed) {
  for (const char* command : {"merge", "split"}) {
    SCOPED_TRACE(command);
    FaultFileSystem fs;
    fs.AddFile("a.mcr", CardOf({kEarlier, kOther}));
    fs.AddFile("b.mcr", CardOf({kLater}));
    fs.AddEntry("out", EntryKind::kFolder);
    std::vector<std::string> args = {command, "a.mcr", "b.mcr"};
    if (std::string(command) == "merge") args.insert(args.end(), {"-o", "all.mcr"});
    if (std::string(command) == "split") args.insert(args.end(), {"--out-dir", "out"});
    const Result run = RunIn(fs, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "cardferry: b.mcr block 3: The save \"BASLUS-00001GAME0001\" differs from the one "
              "of that name in a.mcr block 1; give --keep-both to keep both or --replace to keep "
              "the later one.\ncardferry: Nothing was written.\n");
    EXPECT_EQ(fs.Now().size(), 2u) << "nothing is written";
  }
}

TEST(SameNameTest, KeepBothRenamesTheLaterOneAndSaysHow) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier, kOther}));
  fs.AddFile("b.mcr", CardOf({kLater}));
  const Result run = RunIn(fs, {"merge", "a.mcr", "b.mcr", "-o", "all.mcr", "--keep-both"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "b.mcr block 3: \"BASLUS-00001GAME0001\" differs from the save of that name from "
                "a.mcr block 1, and goes on as \"BASLUS-00001GAME00~2\"",
                "all.mcr: 3 saves, 5 blocks", "3 saves from 2 cards onto 1 card"}));
  const std::map<std::string, Bytes> saves = SavesOn(fs.Now().at("all.mcr"));
  EXPECT_EQ(saves.at("BASLUS-00001GAME0001"), SavesOn(CardOf({kEarlier})).at(kEarlier.name));
  EXPECT_EQ(saves.at("BASLUS-00001GAME00~2"), SavesOn(CardOf({kLater})).at(kLater.name));
}

TEST(SameNameTest, ReplaceKeepsTheLaterOneInTheEarliersPlace) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier, kOther}));
  fs.AddFile("b.mcr", CardOf({kLater}));
  const Result run = RunIn(fs, {"merge", "a.mcr", "b.mcr", "-o", "all.mcr", "--replace"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "b.mcr block 3: \"BASLUS-00001GAME0001\" replaces the save of that name from a.mcr "
                "block 1",
                "all.mcr: 2 saves, 3 blocks", "2 saves from 2 cards onto 1 card"}));
  const CardCheck check = CheckCard(fs.Now().at("all.mcr"));
  ASSERT_EQ(check.saves.size(), 2u);
  EXPECT_EQ(check.saves[0].file_name, kLater.name) << "in the earlier one's place";
  EXPECT_EQ(SavesOn(fs.Now().at("all.mcr")).at(kLater.name),
            SavesOn(CardOf({kLater})).at(kLater.name));
}

TEST(SameNameTest, ARenamedSaveKeepsItsRegionAndProductCode) {
  EXPECT_EQ(KeptBothName("BASLUS-00001GAME0001", {}), "BASLUS-00001GAME00~2");
  EXPECT_EQ(KeptBothName("BESLES-00002SLIME", {}), "BESLES-00002SLIME~2");
  EXPECT_EQ(KeptBothName("BESLES-00002SLIME", {"BESLES-00002SLIME~2"}), "BESLES-00002SLIME~3");
  EXPECT_EQ(KeptBothName("BA", {}), "BA~2");
}

// ---- Full cards ----

// Saves of 6, 6, 9 and 9 blocks: placed in their order each onto the first
// card with room they would take three cards; they need two.
TEST(FullCardsTest, MergeFillsTheOutputThenNumberedCards) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({{{1, 2, 3, 4, 5, 6}, "BASLUS-00001A", false, "A"},
                              {{7, 8, 9, 10, 11, 12}, "BASLUS-00002B", false, "B"}}));
  fs.AddFile("b.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00003C", false, "C"}}));
  fs.AddFile("c.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00004D", false, "D"}}));
  const Result run = RunIn(fs, {"merge", "a.mcr", "b.mcr", "c.mcr", "-o", "all.mcr"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"all.mcr: 2 saves, 15 blocks", "all-2.mcr: 2 saves, 15 blocks",
                                      "4 saves from 3 cards onto 2 cards"}));
  std::map<std::string, Bytes> first = SavesOn(fs.Now().at("all.mcr"));
  std::map<std::string, Bytes> second = SavesOn(fs.Now().at("all-2.mcr"));
  EXPECT_EQ(NamesOf(Files(first.begin(), first.end())),
            (std::vector<std::string>{"BASLUS-00001A", "BASLUS-00003C"}));
  EXPECT_EQ(NamesOf(Files(second.begin(), second.end())),
            (std::vector<std::string>{"BASLUS-00002B", "BASLUS-00004D"}));
}

TEST(FullCardsTest, InTheirOrderWhenThatTakesNoMoreCards) {
  EXPECT_EQ(PackOntoCards({3, 14, 2, 1, 9}),
            (std::vector<std::vector<std::size_t>>{{0, 2, 3, 4}, {1}}));
  EXPECT_EQ(PackOntoCards({6, 6, 9, 9}), (std::vector<std::vector<std::size_t>>{{0, 2}, {1, 3}}));
  EXPECT_EQ(PackOntoCards({15, 15, 1}),
            (std::vector<std::vector<std::size_t>>{{0}, {1}, {2}}));
  EXPECT_TRUE(PackOntoCards({}).empty());
}

TEST(FullCardsTest, MergeNumbersTheCardsBeforeTheExtension) {
  EXPECT_EQ(NumberedPath("all.mcr", 1), "all.mcr");
  EXPECT_EQ(NumberedPath("all.mcr", 2), "all-2.mcr");
  EXPECT_EQ(NumberedPath(In("my.cards", "shared_card_1.mcd"), 3),
            In("my.cards", "shared_card_1-3.mcd"));
  EXPECT_EQ(NumberedPath("cards", 2), "cards-2");
}

// One game's saves from three cards, 20 blocks: DuckStation's two cards of
// the game, slot 1 and slot 2; more than two it does not keep.
TEST(FullCardsTest, SplitPutsAGameOnTheCardsTheLayoutNumbers) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8}, "BASLUS-00892FF8-01", false, "1"}}));
  fs.AddFile("b.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8}, "BASLUS-00892FF8-02", false, "2"}}));
  fs.AddFile("c.mcr", CardOf({{{1, 2, 3, 4}, "BASLUS-00892FF8-03", false, "3"}}));
  fs.AddEntry("out", EntryKind::kFolder);
  const Result run = RunIn(fs, {"split", "a.mcr", "b.mcr", "c.mcr", "--out-dir", "out",
                                "--layout", "duckstation"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{In("out", "SLUS-00892_1.mcd") + ": 2 saves, 12 blocks",
                                      In("out", "SLUS-00892_2.mcd") + ": 1 save, 8 blocks",
                                      "3 saves from 3 cards onto 2 cards"}));
  EXPECT_EQ(NamesOf(FilesIn(fs, "out")),
            (std::vector<std::string>{"SLUS-00892_1.mcd", "SLUS-00892_2.mcd"}));

  fs.AddFile("d.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "BASLUS-00892FF8-04", false, "4"}}));
  fs.AddEntry("more", EntryKind::kFolder);
  const Result three = RunIn(fs, {"split", "a.mcr", "b.mcr", "c.mcr", "d.mcr", "--out-dir", "more",
                                  "--layout", "duckstation"});
  EXPECT_EQ(three.status, 1);
  EXPECT_EQ(three.out, "");
  EXPECT_EQ(three.err,
            "cardferry: SLUS-00892: The saves of SLUS-00892 need 3 cards, and DuckStation keeps no "
            "more than 2 for a game.\ncardferry: Nothing was written.\n");
  EXPECT_TRUE(FilesIn(fs, "more").empty());
  // The MemCard PRO keeps 8 for a game, and the plain layout any number.
  const Result eight = RunIn(fs, {"split", "a.mcr", "b.mcr", "c.mcr", "d.mcr", "--out-dir", "more",
                                  "--layout", "memcard-pro"});
  ASSERT_EQ(eight.status, 0) << eight.err;
  EXPECT_EQ(NamesOf(FilesIn(fs, "more")),
            (std::vector<std::string>{In("SLUS-00892", "SLUS-00892-1.mcd"),
                                      In("SLUS-00892", "SLUS-00892-2.mcd"),
                                      In("SLUS-00892", "SLUS-00892-3.mcd")}));
}

// ---- Cards that exist, and dry runs ----

TEST(ExistingCardsTest, NoCardIsWrittenWhenOneWouldReplaceAFile) {
  FaultFileSystem fs;
  fs.AddFile("card.mcr", SharedCard());
  fs.AddEntry("out", EntryKind::kFolder);
  const CardImage old_card = testing::CardWithSaves();
  fs.AddFile(In("out", "SCUS-94163_1.mcd"), old_card);
  const Result run =
      RunIn(fs, {"split", "card.mcr", "--out-dir", "out", "--layout", "duckstation"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "cardferry: " + In("out", "SCUS-94163_1.mcd") +
                         ": File exists; give --force to replace it.\ncardferry: Nothing was "
                         "written.\n");
  EXPECT_EQ(NamesOf(FilesIn(fs, "out")), (std::vector<std::string>{"SCUS-94163_1.mcd"}));
  EXPECT_EQ(fs.Now().at(In("out", "SCUS-94163_1.mcd")), old_card);

  const Result forced =
      RunIn(fs, {"split", "card.mcr", "--out-dir", "out", "--layout", "duckstation", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(NamesOf(FilesIn(fs, "out")),
            (std::vector<std::string>{"SCUS-94163_1.mcd", "SCUS-94423_1.mcd", "SLUS-00892_1.mcd"}));
  EXPECT_EQ(NamesOf([&] {
              const std::map<std::string, Bytes> on = SavesOn(fs.Now().at(In("out", "SCUS-94163_1.mcd")));
              return Files(on.begin(), on.end());
            }()),
            (std::vector<std::string>{"BASCUS-94163FF7-S01"}));
}

TEST(ExistingCardsTest, AFolderInTheWayOfAGamesFolderStopsTheSplit) {
  FaultFileSystem fs;
  fs.AddFile("card.mcr", SharedCard());
  fs.AddEntry("out", EntryKind::kFolder);
  fs.AddFile(In("out", "SCUS-94163"), testing::TextBytes("not a folder"));
  const Result run =
      RunIn(fs, {"split", "card.mcr", "--out-dir", "out", "--layout", "memcard-pro", "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cardferry: " + In("out", "SCUS-94163") +
                         ": Folder could not be made: the file exists.\ncardferry: Nothing was "
                         "written.\n");
  EXPECT_EQ(NamesOf(FilesIn(fs, "out")), (std::vector<std::string>{"SCUS-94163"}));
}

// The output's folder not there: found before any card is written, the
// numbered ones beside it too, and said by a dry run.
TEST(ExistingCardsTest, AnOutputInAFolderThatIsNotThereStopsTheMerge) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00001A", false, "A"}}));
  fs.AddFile("b.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00002B", false, "B"}}));
  const std::map<std::string, Bytes> before = fs.Now();
  const std::string all = In("nowhere", "all.mcr");
  const std::string reason = ": File could not be written: its folder does not exist.\n";
  const Result run = RunIn(fs, {"merge", "a.mcr", "b.mcr", "-o", all});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "cardferry: " + all + reason + "cardferry: " + In("nowhere", "all-2.mcr") +
                         reason + "cardferry: Nothing was written.\n");
  EXPECT_EQ(fs.Now(), before);
  const Result dry = RunIn(fs, {"merge", "a.mcr", "-o", all, "--dry-run"});
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.err, "cardferry: " + all + reason);
}

// Two games whose cards a layout puts in one file: the PSP names a game's
// folder by the letters and digits of its code alone, so that SCES_00344
// and SCES-00344 are one folder; the plain layout's second card of
// SLUS-001 is the first of SLUS-001-2. Neither card is written over the
// other: the split is refused before anything is written, its dry run too.
TEST(ExistingCardsTest, TwoCardsOfOneRunInOneFileAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* layout;
    CardImage a, b;
    std::string file;  // the file that two cards would be
  };
  const std::vector<Case> cases = {
      {"psp", CardOf({{{1}, "BESCES_00344SAVE", false, "ONE"}}),
       CardOf({{{1}, "BESCES-00344SAVE", false, "TWO"}}), In("out", In("SCES00344", "SCEVMC0.VMP"))},
      {"plain", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8}, "BASLUS-001", false, "1"}}),
       CardOf({{{1, 2, 3, 4, 5, 6, 7, 8}, "BESLUS-001", false, "2"},
               {{9, 10}, "BASLUS-001-2X", false, "3"}}),
       In("out", "SLUS-001-2.mcr")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    FaultFileSystem fs;
    fs.AddFile("a.mcr", c.a);
    fs.AddFile("b.mcr", c.b);
    fs.AddEntry("out", EntryKind::kFolder);
    for (const char* dry_run : {"--dry-run", ""}) {
      std::vector<std::string> args = {"split", "a.mcr", "b.mcr", "--out-dir", "out", "--layout",
                                       c.layout};
      if (*dry_run) args.push_back(dry_run);
      const Result run = RunIn(fs, args);
      EXPECT_EQ(run.status, 1) << dry_run;
      const std::string refusal =
          "cardferry: " + c.file + ": Two cards of this run would be this one file.\n";
      EXPECT_EQ(run.err, *dry_run ? refusal : refusal + "cardferry: Nothing was written.\n");
      EXPECT_TRUE(FilesIn(fs, "out").empty()) << dry_run;
    }
  }
}

TEST(DryRunTest, SaysWhereEachSaveWouldGoAndWritesNothing) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier, kOther}));
  fs.AddFile("b.mcr", CardOf({kLater}));
  fs.AddEntry("out", EntryKind::kFolder);
  const Result merge =
      RunIn(fs, {"merge", "a.mcr", "b.mcr", "-o", "all.mcr", "--keep-both", "--dry-run"});
  ASSERT_EQ(merge.status, 0) << merge.err;
  EXPECT_EQ(Lines(merge.out),
            (std::vector<std::string>{
                "b.mcr block 3: \"BASLUS-00001GAME0001\" differs from the save of that name from "
                "a.mcr block 1, and goes on as \"BASLUS-00001GAME00~2\"",
                "a.mcr block 1 \"BASLUS-00001GAME0001\" -> all.mcr",
                "a.mcr block 5 \"BASLUS-00002OTHER\" -> all.mcr",
                "b.mcr block 3 \"BASLUS-00001GAME00~2\" -> all.mcr",
                "3 saves from 2 cards would go onto 1 card (a dry run: nothing was written)"}));
  const Result split = RunIn(fs, {"split", "a.mcr", "--out-dir", "out", "--layout", "memcard-pro",
                                  "--dry-run"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(Lines(split.out),
            (std::vector<std::string>{
                "a.mcr block 1 \"BASLUS-00001GAME0001\" -> " +
                    In("out", In("SLUS-00001", "SLUS-00001-1.mcd")),
                "a.mcr block 5 \"BASLUS-00002OTHER\" -> " +
                    In("out", In("SLUS-00002", "SLUS-00002-1.mcd")),
                "2 saves from 1 card would go onto 2 cards (a dry run: nothing was written)"}));
  EXPECT_EQ(fs.Now().size(), 2u);
  for (const std::string& step : fs.steps()) {
    EXPECT_EQ(step.find("create"), std::string::npos) << step;
    EXPECT_EQ(step.find("make folder"), std::string::npos) << step;
  }
}

TEST(DryRunTest, SaysWhatWouldBeInTheWay) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier}));
  fs.AddFile("all.mcr", CardOf({kOther}));
  const Result run = RunIn(fs, {"merge", "a.mcr", "-o", "all.mcr", "--dry-run"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cardferry: all.mcr: File exists; give --force to replace it.\n");
  EXPECT_EQ(Lines(run.out).back(),
            "1 save from 1 card would go onto 1 card (a dry run: nothing was written)");
}

TEST(MergeTest, NoSavesMakeOneBlankCard) {
  FaultFileSystem fs;
  fs.AddFile("blank.mcr", FormattedCard());
  const Result run = RunIn(fs, {"merge", "blank.mcr", "-o", "all.mcd"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"all.mcd: a blank card", "0 saves from 1 card onto 1 card"}));
  EXPECT_TRUE(CheckCard(fs.Now().at("all.mcd")).Healthy());
}

TEST(MergeTest, AnOutputOfNoFormatIsAUsageError) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier}));
  const Result run = RunIn(fs, {"merge", "a.mcr", "-o", "all.cards"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find("cardferry: all.cards: The name ends in none of the extensions"), 0u)
      << run.err;
  const Result to = RunIn(fs, {"merge", "a.mcr", "-o", "all.cards", "--to", "GME"});
  ASSERT_EQ(to.status, 0) << to.err;
  EXPECT_EQ(SplitCardFile(fs.Now().at("all.cards")).container->id, ContainerId::kDexDrive);
  const Result vmp = RunIn(fs, {"merge", "a.mcr", "-o", "all.vmp"});
  if (!ContainerOf(ContainerId::kPspCard).Writable()) {
    EXPECT_EQ(vmp.status, 1);
    EXPECT_EQ(vmp.err, "cardferry: all.vmp: " +
                           std::string(ContainerOf(ContainerId::kPspCard).write_refusal) + "\n");
  }
}

TEST(MergeTest, AFileThatCannotBeReadStopsItBeforeAnythingIsWritten) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({kEarlier}));
  fs.AddFile("notes.txt", testing::TextBytes("not a card"));
  fs.AddFile("broken.mcr", testing::DamagedCards()[0].bytes);
  const Result run = RunIn(fs, {"merge", "a.mcr", "notes.txt", "missing.mcr", "-o", "all.mcr"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "cardferry: notes.txt: File is in a wrong format.\n"
            "cardferry: missing.mcr: There is no such file.\n"
            "cardferry: Nothing was written.\n");
  EXPECT_EQ(fs.Now().count("all.mcr"), 0u);
}

// ---- Failures and crashes part way ----

// Three cards to write: the second fails on a full disk. The first and the
// third are written whole, and the run says which was not, with its saves.
TEST(FailurePartWayTest, EveryCardWrittenIsWholeAndTheOthersAreNamed) {
  FaultFileSystem fs;
  fs.AddFile("a.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "BASLUS-00001A", false, "A"}}));
  fs.AddFile("b.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "BASLUS-00002B", false, "B"},
                              {{11}, "BASLUS-00002C", false, "C"}}));
  fs.AddFile("c.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "BASLUS-00003D", false, "D"}}));
  fs.FailAt(Step::kWrite, Status(FileError::kDiskFull), "all-2.mcr");
  const Result run = RunIn(fs, {"merge", "a.mcr", "b.mcr", "c.mcr", "-o", "all.mcr"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"all.mcr: 2 saves, 11 blocks", "all-3.mcr: 1 save, 10 blocks",
                                      "3 saves from 3 cards onto 2 cards"}));
  EXPECT_EQ(run.err,
            "cardferry: all-2.mcr: File could not be written: the disk is full.\n"
            "cardferry: 1 of 3 cards was not written (all-2.mcr), with 1 save; the cards written "
            "are whole.\n");
  EXPECT_EQ(fs.Now().count("all-2.mcr"), 0u);
  EXPECT_EQ(NamesOf([&] {
              const std::map<std::string, Bytes> on = SavesOn(fs.Now().at("all.mcr"));
              return Files(on.begin(), on.end());
            }()),
            (std::vector<std::string>{"BASLUS-00001A", "BASLUS-00002C"}));
  EXPECT_EQ(SavesOn(fs.Now().at("all-3.mcr")).count("BASLUS-00003D"), 1u);
}

TEST(FailurePartWayTest, AFolderThatCannotBeMadeLeavesTheOtherGamesWritten) {
  FaultFileSystem fs;
  fs.AddFile("card.mcr", SharedCard());
  fs.AddEntry("out", EntryKind::kFolder);
  fs.FailAt(Step::kMakeFolder, Status(FileError::kPermissionDenied), In("out", "SCUS-94163"));
  const Result run =
      RunIn(fs, {"split", "card.mcr", "--out-dir", "out", "--layout", "memcard-pro"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cardferry: " + In("out", "SCUS-94163") +
                         ": Folder could not be made: permission denied.\n"
                         "cardferry: 1 of 3 cards was not written (" +
                         In("out", In("SCUS-94163", "SCUS-94163-1.mcd")) +
                         "), with 1 save; the cards written are whole.\n");
  EXPECT_EQ(NamesOf(FilesIn(fs, "out")),
            (std::vector<std::string>{In("SCUS-94423", "SCUS-94423-1.mcd"),
                                      In("SLUS-00892", "SLUS-00892-1.mcd")}));
}

// Every run stopped as a crash stops it after each of its steps in turn:
// each card is there whole, as the run without a crash writes it, or not
// at all; the files read are unchanged; at most one temporary is left.
struct CrashCase {
  const char* name;
  Files files;
  std::vector<std::string> args;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashPartWayTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashPartWayTest, EachCardIsWholeOrNotThere) {
  const CrashCase& c = GetParam();
  Files written;
  std::size_t steps = 0;
  {
    FaultFileSystem fs;
    for (const auto& [path, bytes] : c.files) fs.AddFile(path, bytes);
    fs.AddEntry("out", EntryKind::kFolder);
    const Result run = RunIn(fs, c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [path, bytes] : fs.Now()) {
      if (c.files.count(path) == 0) written[path] = bytes;
    }
    ASSERT_GE(written.size(), 2u);
    steps = fs.step_count();
  }
  for (std::size_t stop = 0; stop <= steps; ++stop) {
    FaultFileSystem fs;
    for (const auto& [path, bytes] : c.files) fs.AddFile(path, bytes);
    fs.AddEntry("out", EntryKind::kFolder);
    fs.StopAfter(stop);
    const Result run = RunIn(fs, c.args);
    SCOPED_TRACE(::testing::Message()
                 << "stopped after " << (fs.steps().empty() ? "nothing" : fs.steps().back()));
    int temporaries = 0;
    std::size_t cards = 0;
    for (const auto& [path, bytes] : fs.AfterCrash()) {
      if (FaultFileSystem::IsTemporary(path)) {
        ++temporaries;
      } else if (c.files.count(path) > 0) {
        EXPECT_EQ(bytes, c.files.at(path)) << path << " was changed";
      } else {
        ASSERT_EQ(written.count(path), 1u) << path << " is no card of the run";
        EXPECT_EQ(bytes, written.at(path)) << path << " is not whole";
        ++cards;
      }
    }
    EXPECT_LE(temporaries, 1);
    if (run.status == 0) {
      EXPECT_EQ(cards, written.size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CrashPartWayTest,
    ::testing::Values(
        CrashCase{"MergeOntoTwoCards",
                  {{"a.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00001A", false, "A"}})},
                   {"b.mcr", CardOf({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, "BASLUS-00002B", false, "B"}})}},
                  {"merge", "a.mcr", "b.mcr", "-o", In("out", "all.gme")}},
        CrashCase{"SplitIntoFoldersOfGames",
                  {{"card.mcr", SharedCard()}},
                  {"split", "card.mcr", "--out-dir", "out", "--layout", "memcard-pro"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace card_ferry

// The real cardferry beside the programs that share its cards and take no
// lock of cardferry's: an emulator that writes its card (tests/card_writer,
// a second process for real) while an edit changes it, or keeps the card
// open across the edit; and, under Wine, the Linux build of cardferry
// changing the same card at the same time as the Windows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/card_bytes.h"
#include "tests/card_fixtures.h"
#include "tests/cardferry_runner.h"
#include "tests/file_faults.h"
#include "tests/temp_folder.h"

namespace card_ferry {
namespace {

namespace fs = std::filesystem;
using testing::CardFerryProcess;
using testing::Files;
using testing::Lines;
using testing::MakeFiles;
using testing::Outcome;
using testing::ReadFiles;
using testing::RunCardFerryProgram;
using testing::TempFolder;

const CardImage kSaves = testing::CardWithSaves();

// Where the emulator writes: a byte of block 12, which is free on kSaves and
// which no edit below touches, so that its write shows whatever the edit did.
constexpr std::size_t kEmulatorByteAt = 12 * 8192 + 100;

fs::path CardWriter() { return fs::u8path(CARD_FERRY_CARD_WRITER); }

// Waits until the helper has made its READY file; false when it did not.
bool Ready(const std::string& ready) {
  for (int i = 0; i < 30000 && !fs::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return fs::exists(ready);
}

#ifndef _WIN32
// The directory frame's state of block 4: 51h in use, A1h deleted.
std::uint8_t StateOfBlock4(const CardImage& card) { return card.at(4 * 128); }
#endif

#ifndef _WIN32
// An emulator saves at the worst moment of an edit: right after the edit's
// last look at the card, as it puts its new card in place. Its write is
// never lost: it goes into the new card, when that is in place by then, or
// it lands in the card being replaced, which the edit sees and puts back as
// the emulator wrote it, saying so. Every edit of a card, several times
// over for the two to meet in every order.
TEST(CardFerryEmulatorTest, AWriteRightAfterTheEditsLastLookIsNeverLost) {
  int kept = 0, refused = 0, put_back = 0;
  for (int round = 0; round < 8; ++round) {
    for (const std::string command : {"delete", "restore", "import", "copy"}) {
      SCOPED_TRACE(command + " round " + std::to_string(round));
      TempFolder folder;
      const fs::path root(folder.path());
      const CardImage start = command == "restore" ? testing::WithSaveDeleted(kSaves, {4}) : kSaves;
      MakeFiles(root, {{"card.mcr", start}, {"other.mcr", kSaves}});
      ASSERT_EQ(RunCardFerryProgram({"export", "other.mcr", "4", "-o", "save.mcs"}, root).status,
                0);
      const std::string ready = folder.Path("emulator-ready");
      CardFerryProcess emulator(
          CardWriter(),
          {"card.mcr", std::to_string(kEmulatorByteAt), "E7", "after-reads", "2", ready}, root);
      ASSERT_TRUE(Ready(ready));
      std::vector<std::string> args = {command, "card.mcr", "4"};
      if (command == "import") args = {"import", "--replace", "card.mcr", "save.mcs"};
      if (command == "copy") args = {"copy", "--replace", "other.mcr", "4", "card.mcr"};
      const Outcome edited = RunCardFerryProgram(args, root);
      const Outcome written = emulator.Wait();
      ASSERT_EQ(written.status, 0) << "the emulator did not save: " << edited.out << edited.err;
      const CardImage card = ReadFiles(root).at("card.mcr");
      ASSERT_EQ(card.size(), kSaves.size());
      EXPECT_EQ(card[kEmulatorByteAt], 0xE7)
          << "the emulator's save was lost; cardferry said: " << edited.out << edited.err;
      if (edited.status == 0) {
        ++kept;
        EXPECT_EQ(edited.err, "");
        continue;
      }
      const std::string changed = "cardferry: card.mcr: File changed while the save" +
                                  std::string(command == "import"    ? "s were being put on it"
                                              : command == "delete"  ? " was being deleted"
                                              : command == "restore" ? " was being brought back"
                                                                     : " was being put on it");
      if (edited.err == changed + "; nothing was written.\n") {
        ++refused;
      } else {
        ++put_back;
        EXPECT_EQ(edited.err, changed +
                                  ", as the new card was being put in place: the card was put "
                                  "back as the other program wrote it.\n");
      }
      CardImage expected = start;
      expected[kEmulatorByteAt] = 0xE7;
      EXPECT_TRUE(card == expected) << "the card is not as the emulator left it";
    }
  }
  std::printf(
      "the emulator's save went into the new card %d times; the edit saw it and wrote "
      "nothing %d times, and put the card back %d times\n",
      kept, refused, put_back);
}
#endif

// An emulator that keeps its card open writes its later saves to the card
// file it opened. Natively an edit finds it holding the card and refuses,
// naming it, and the emulator's save lands in the card; under Wine the
// card, held open for writing, is not read (nor could it be replaced), and
// the edit says that another program is using it. With --even-if-open the
// person insists: the edit is made.
TEST(CardFerryEmulatorTest, AnEmulatorThatKeepsTheCardOpenIsNamedAndItsSaveKept) {
  for (const std::string command : {"delete", "import"}) {
    SCOPED_TRACE(command);
    TempFolder folder;
    const fs::path root(folder.path());
    MakeFiles(root, {{"card.mcr", kSaves}});
    ASSERT_EQ(RunCardFerryProgram({"export", "card.mcr", "4", "-o", "save.mcs"}, root).status, 0);
    const std::string ready = folder.Path("emulator-ready"), stop = folder.Path("emulator-stop");
    CardFerryProcess emulator(
        CardWriter(), {"card.mcr", std::to_string(kEmulatorByteAt), "E7", "hold", ready, stop},
        root);
    ASSERT_TRUE(Ready(ready));
    const std::vector<std::string> args =
        command == "import"
            ? std::vector<std::string>{"import", "--replace", "card.mcr", "save.mcs"}
            : std::vector<std::string>{"delete", "card.mcr", "4"};
    const Outcome refused = RunCardFerryProgram(args, root);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
#ifdef _WIN32
    EXPECT_EQ(refused.err,
              "cardferry: card.mcr: File could not be read: another program is using it.\n");
#else
    EXPECT_EQ(refused.err,
              "cardferry: card.mcr: The card is open in card_writer (process " +
                  std::to_string(emulator.process_id()) +
                  "), which would go on writing to the card it opened, not to the one an edit puts "
                  "in its place, and lose what it saves; close the card there first, or give "
                  "--even-if-open. Nothing was written.\n");
#endif
    testing::WriteBytes(stop, testing::TextBytes("stop"));
    EXPECT_EQ(emulator.Wait().status, 0);
    CardImage expected = kSaves;
    expected[kEmulatorByteAt] = 0xE7;
    EXPECT_TRUE(ReadFiles(root).at("card.mcr") == expected) << "the emulator's save was lost";
  }
#ifndef _WIN32
  // Insisting, the edit is made though the emulator holds the card.
  TempFolder folder;
  const fs::path root(folder.path());
  MakeFiles(root, {{"card.mcr", kSaves}});
  const std::string ready = folder.Path("emulator-ready"), stop = folder.Path("emulator-stop");
  CardFerryProcess emulator(
      CardWriter(), {"card.mcr", std::to_string(kEmulatorByteAt), "E7", "hold", ready, stop}, root);
  ASSERT_TRUE(Ready(ready));
  const Outcome insisted = RunCardFerryProgram({"delete", "--even-if-open", "card.mcr", "4"}, root);
  EXPECT_EQ(insisted.status, 0) << insisted.err;
  EXPECT_EQ(StateOfBlock4(ReadFiles(root).at("card.mcr")), 0xA1);
  testing::WriteBytes(stop, testing::TextBytes("stop"));
  EXPECT_EQ(emulator.Wait().status, 0);
#endif
}

#ifdef _WIN32
// A text as one word for the Unix shell.
std::string UnixWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The Linux build of cardferry and the Windows build under Wine change one
// card at the same time, over and over: the Linux build deletes and brings
// back the save in block 1, the Windows build the one in block 4, each run
// the other edit of the one before. An edit that said it was made and then
// was lost would show at once: the next run of that build would find its
// save deleted already, or in use. So every run is either made, or refused
// because the card changed while it was at work (it then wrote nothing, and
// is run again): the moment in which the Windows build has let go of the
// lock that the Linux build sees, to put its new card in place, and a Linux
// run takes it and reads the card being replaced.
TEST(CardFerryTwoBuildsTest, EditsOfOneCardByBothBuildsAtOnceLoseNothing) {
  if (!testing::UnderWine()) GTEST_SKIP() << "only under Wine do the two builds share a machine";
  const std::string native = CARD_FERRY_NATIVE_CARDFERRY;
  const std::optional<testing::ShellResult> there =
      testing::RunUnixShell("test -x " + UnixWord(native));
  if (!there || there->status != 0) GTEST_SKIP() << "the Linux build is not at " << native;
  const std::string changed = "File changed while the save was being ";
  int linux_runs = 0, windows_runs = 0, refused = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder folder;
    const fs::path root(folder.path());
    MakeFiles(root, {{"c.mcr", kSaves}});
    // The Linux build's runs, one after another until the Windows build's
    // are done: each line of its log the command, its exit status and what
    // it said.
    const std::string script =
        "cd " + testing::ShellPath(folder.path()) + " && (n=0; while [ ! -e windows.done ]; do " +
        "if [ $((n % 2)) = 0 ]; then c=delete; else c=restore; fi; " + UnixWord(native) +
        " $c c.mcr 1 >/dev/null 2>err; s=$?; echo \"$c $s $(cat err)\" >>linux.log; " +
        "if [ $s = 0 ]; then n=$((n + 1)); fi; done; echo $n >linux.done) >/dev/null 2>&1 &";
    ASSERT_TRUE(testing::RunUnixShell(script).has_value());
    int made = 0;
    for (int run = 0; run < 10; ++run) {
      const std::string command = made % 2 == 0 ? "delete" : "restore";
      const Outcome outcome = RunCardFerryProgram({command, "c.mcr", "4"}, root);
      ++windows_runs;
      if (outcome.status == 0) {
        ++made;
        continue;
      }
      EXPECT_NE(outcome.err.find(changed), std::string::npos)
          << "the Windows build's " << command << " failed otherwise: " << outcome.err;
      ++refused;
    }
    testing::WriteBytes(folder.Path("windows.done"), testing::TextBytes("done"));
    for (int i = 0; i < 1200 && !fs::exists(root / "linux.done"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(root / "linux.done")) << "the Linux build's runs did not end";
    const Files files = ReadFiles(root);
    const CardImage& log = files.at("linux.log");
    int linux_made = 0;
    for (const std::string& line : Lines(std::string(log.begin(), log.end()))) {
      ++linux_runs;
      if (line.rfind("delete 0 ", 0) == 0 || line.rfind("restore 0 ", 0) == 0) {
        ++linux_made;
        const std::string said = line.substr(line.find(" 0 ") + 3);
        EXPECT_TRUE(said.empty() ||
                    said ==
                        "cardferry: c.mcr: waiting for another cardferry that is changing it...")
            << line;
        continue;
      }
      EXPECT_NE(line.find(changed), std::string::npos)
          << "the Linux build's run failed otherwise: " << line;
      ++refused;
    }
    // What both builds made is on the card, and nothing else.
    CardImage expected = kSaves;
    if (linux_made % 2 == 1) expected = testing::WithSaveDeleted(expected, {1, 2, 3});
    if (made % 2 == 1) expected = testing::WithSaveDeleted(expected, {4});
    EXPECT_TRUE(files.at("c.mcr") == expected)
        << linux_made << " Linux and " << made << " Windows edits made";
  }
  std::printf(
      "%d runs of the Linux build and %d of the Windows build; %d refused as the card "
      "changed under them\n",
      linux_runs, windows_runs, refused);
}
#endif

}  // namespace
}  // namespace card_ferry

// The real cardferry program against what a hostile or merely busy file
// system does to a write: entries that are not files, two runs at once,
// cards with their own permissions and links, interrupted and killed runs,
// paths at the length limit, a full disk. Natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/card_bytes.h"
#include "tests/cardferry_runner.h"
#include "tests/file_faults.h"
#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace card_ferry {
namespace {

namespace fs = std::filesystem;
using testing::CardBytes;
using testing::CardFerryProcess;
using testing::Lines;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunCardFerryProgram;
using testing::TempFolder;
using testing::UnixEntry;
using testing::WriteBytes;

using Lines_ = std::vector<std::string>;

std::string Describe(const Outcome& outcome) {
  return "status " + std::to_string(outcome.status) + "\nout:\n" + outcome.out + "err:\n" +
         outcome.err;
}

// A card with one byte changed, to tell two cards of one size apart.
CardImage OtherCard(std::size_t size) {
  CardImage card = CardBytes(size);
  card[size / 2] ^= 0xFF;
  return card;
}

// Neither without --force nor with it does an entry that is not a regular
// file get replaced, by a conversion or a new card; the message says what
// it is, and it stays as it was.
TEST(CardFerryTargetTest, WhatIsNoRegularFileIsNeverReplaced) {
  for (const testing::SpecialEntry& entry : testing::SpecialEntries()) {
    SCOPED_TRACE(entry.name);
    TempFolder folder;
    WriteBytes(folder.Path("game.mcd"), CardBytes(4096));
    const testing::MadeEntry made(entry, folder.Path("target.mcr"));
    if (made.why_not()) {
      std::cout << "not tested: " << entry.name << ": " << *made.why_not() << "\n";
      continue;
    }
    const std::string before = UnixEntry(folder.Path("target.mcr"));
    const std::string reason = testing::UnderWine() ? entry.reason_under_wine : entry.reason;
    for (bool force : {false, true}) {
      for (const std::vector<std::string>& command :
           {std::vector<std::string>{"convert", "--to", "mcr", "-o", "target.mcr", "game.mcd"},
            std::vector<std::string>{"new", "target.mcr"}}) {
        std::vector<std::string> args = command;
        if (force) args.push_back("--force");
        const Outcome outcome = RunCardFerryProgram(args, folder.path());
        EXPECT_EQ(outcome.status, 1) << Describe(outcome);
        EXPECT_EQ(Lines(outcome.err),
                  Lines_{"cardferry: target.mcr: File could not be written: " + reason + "."})
            << command[0] << (force ? " with --force" : " without --force");
      }
    }
    EXPECT_EQ(UnixEntry(folder.Path("target.mcr")), before);
    const std::vector<std::string> listed = testing::ListedOnWindows(entry)
                                                ? std::vector<std::string>{"game.mcd", "target.mcr"}
                                                : std::vector<std::string>{"game.mcd"};
    EXPECT_EQ(folder.Entries(), listed);
  }
}

// Two runs aimed at one output that does not exist yet, started together:
// one writes it, the other is refused, and the output is one whole card.
TEST(CardFerryTargetTest, TwoRunsAtOneNewOutputWriteItOnce) {
  constexpr std::size_t kSize = 16u << 20;  // long enough a write for the runs to overlap
  TempFolder folder;
  WriteBytes(folder.Path("a.mcd"), CardBytes(kSize));
  WriteBytes(folder.Path("b.mcd"), OtherCard(kSize));
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::remove(folder.Path("out.mcr").c_str());
    CardFerryProcess a({"convert", "--to", "mcr", "-o", "out.mcr", "a.mcd"}, folder.path());
    CardFerryProcess b({"convert", "--to", "mcr", "-o", "out.mcr", "b.mcd"}, folder.path());
    const Outcome outcome_a = a.Wait();
    const Outcome outcome_b = b.Wait();
    ASSERT_EQ(outcome_a.status + outcome_b.status, 1) << "one run must succeed and one fail\n"
                                                      << Describe(outcome_a) << Describe(outcome_b);
    const Outcome& refused = outcome_a.status == 1 ? outcome_a : outcome_b;
    EXPECT_EQ(Lines(refused.err),
              Lines_{"cardferry: out.mcr: File exists; give --force to replace it."});
    EXPECT_EQ(ReadBytes(folder.Path("out.mcr")),
              outcome_a.status == 0 ? CardBytes(kSize) : OtherCard(kSize));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.mcd", "b.mcd", "out.mcr"}));
  }
}

// A card replaced with --force keeps what it had: its permission bits and
// its owner (seen on the Unix side, so natively only: Wine's files get the
// umask's bits), its link, and on Windows its attributes.
TEST(CardFerryTargetTest, AReplacedCardKeepsItsPermissionsOwnerAndLink) {
  TempFolder folder;
  WriteBytes(folder.Path("game.mcd"), CardBytes(4096));
  fs::create_directory(folder.Path("shared"));
  WriteBytes(folder.Path("card.mcr"), CardBytes(100));
  WriteBytes((fs::path(folder.Path("shared")) / "linked.mcr").string(), CardBytes(100));
  if (!testing::RunUnixShell("true")) GTEST_SKIP() << "no Unix side to see the files with";
  ASSERT_TRUE(
      testing::UnixShell("ln -s shared/linked.mcr " + testing::ShellPath(folder.Path("link.mcr"))));
#ifndef _WIN32
  const std::string card = testing::ShellPath(folder.Path("card.mcr"));
  ASSERT_TRUE(testing::UnixShell("chmod 600 " + card));
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::UnixShell("chown 1234:2345 " + card));
  }
#else
  ASSERT_TRUE(SetFileAttributesA(folder.Path("card.mcr").c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif
  const std::string card_before = UnixEntry(folder.Path("card.mcr"));
  const std::string link_before = UnixEntry(folder.Path("link.mcr"));

  for (const char* target : {"card.mcr", "link.mcr"}) {
    const Outcome outcome = RunCardFerryProgram(
        {"convert", "--to", "mcr", "--force", "-o", target, "game.mcd"}, folder.path());
    EXPECT_EQ(outcome.status, 0) << Describe(outcome);
  }
#ifdef _WIN32
  EXPECT_TRUE(GetFileAttributesA(folder.Path("card.mcr").c_str()) & FILE_ATTRIBUTE_HIDDEN)
      << "the card is no longer hidden";
  SetFileAttributesA(folder.Path("card.mcr").c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  EXPECT_EQ(UnixEntry(folder.Path("card.mcr")), card_before);
#endif
  EXPECT_EQ(UnixEntry(folder.Path("link.mcr")), link_before) << "the link is gone";
  EXPECT_EQ(ReadBytes(folder.Path("card.mcr")), CardBytes(4096));
  EXPECT_EQ(ReadBytes((fs::path(folder.Path("shared")) / "linked.mcr").string()), CardBytes(4096));
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"card.mcr", "game.mcd", "link.mcr", "shared"}));
  EXPECT_EQ(testing::FolderEntries(folder.Path("shared")), std::vector<std::string>{"linked.mcr"});
}

// An output whose path is just inside the system's limit is written: the
// temporary file's name does not push it over.
TEST(CardFerryTargetTest, AnOutputPathNearTheLengthLimitIsWritten) {
  TempFolder folder;
  WriteBytes(folder.Path("game.mcd"), CardBytes(4096));
  const std::optional<testing::TargetAtThePathLimit> target =
      testing::MakeTargetAtThePathLimit(folder.path());
  ASSERT_TRUE(target.has_value());
  const Outcome outcome = RunCardFerryProgram(
      {"convert", "--to", "mcr", "-o", target->path, "game.mcd"}, folder.path());
  EXPECT_EQ(outcome.status, 0) << Describe(outcome);
  EXPECT_EQ(ReadBytes(target->path), CardBytes(4096));
  EXPECT_EQ(testing::FolderEntries(target->folder), std::vector<std::string>{target->name});
}

// The leftover of a run that was killed, under the name it had: a later run
// into that folder removes it.
TEST(CardFerryInterruptTest, ALeftoverOfAnEndedRunGoesWithTheNextRun) {
  TempFolder folder;
  WriteBytes(folder.Path("game.mcd"), CardBytes(4096));
  const std::string ended = testing::EndedProcessId();
  ASSERT_FALSE(ended.empty());
#ifdef _WIN32
  const std::string leftover = "~cf" + ended + ".tmp";
#else
  const std::string leftover = ".cardferry-" + ended + "-0.tmp";
#endif
  WriteBytes(folder.Path(leftover), CardBytes(4096));
  const Outcome outcome =
      RunCardFerryProgram({"convert", "--to", "mcr", "game.mcd"}, folder.path());
  EXPECT_EQ(outcome.status, 0) << Describe(outcome);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"game.mcd", "game.mcr"}));
}

constexpr std::size_t kLargeCard = 64u << 20;

class LargeCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    new_card_ = new CardImage(CardBytes(kLargeCard));
    old_card_ = new CardImage(OtherCard(kLargeCard));
  }
  static void TearDownTestSuite() {
    delete new_card_;
    delete old_card_;
  }
  void SetUp() override {
    WriteBytes(folder_.Path("game.mcd"), *new_card_);
    ResetTarget();
  }
  void ResetTarget() { WriteBytes(folder_.Path("game.mcr"), *old_card_); }
  std::vector<std::string> Args() const {
    return {"convert", "--to", "mcr", "--force", "game.mcd"};
  }
  // How long one whole run takes here, so that interrupts fall inside one:
  // the shorter of two, the first of which may wait for the disk.
  std::chrono::milliseconds TimeOneRun() {
    std::chrono::milliseconds shortest = std::chrono::milliseconds::max();
    for (int run = 0; run < 2; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const Outcome full = RunCardFerryProgram(Args(), folder_.path());
      EXPECT_EQ(full.status, 0) << Describe(full);
      shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start));
    }
    return shortest;
  }
  // The target is the old card or the new one, whole.
  void ExpectWholeOldOrNew() {
    const std::optional<CardImage> target = ReadBytes(folder_.Path("game.mcr"));
    ASSERT_TRUE(target.has_value()) << "the target is gone";
    EXPECT_TRUE(*target == *old_card_ || *target == *new_card_)
        << "the target is torn: " << target->size() << " bytes";
  }

  static const CardImage* new_card_;  // the source, and what the target becomes
  static const CardImage* old_card_;  // what the target holds before
  TempFolder folder_;
};

const CardImage* LargeCardTest::new_card_ = nullptr;
const CardImage* LargeCardTest::old_card_ = nullptr;

// Ctrl-C, or SIGTERM from a script, in the middle of a large card: the run
// ends as it was told, the target is whole, and no temporary file is left.
TEST_F(LargeCardTest, AnInterruptedRunLeavesNoTemporary) {
  const std::chrono::milliseconds duration = TimeOneRun();
  for (int percent : {10, 25, 40}) {
    const auto delay = duration * percent / 100;
    SCOPED_TRACE("interrupted after " + std::to_string(delay.count()) + " of " +
                 std::to_string(duration.count()) + " ms");
    ResetTarget();
    CardFerryProcess run(Args(), folder_.path());
    ASSERT_TRUE(run.started());
    std::this_thread::sleep_for(delay);
    if (!run.Interrupt()) GTEST_SKIP() << "no console to send Ctrl-Break through";
    const Outcome outcome = run.Wait();
    EXPECT_NE(outcome.status, 0) << "the run was not interrupted";
    ExpectWholeOldOrNew();
    EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"game.mcd", "game.mcr"}));
  }
}

// Killed at random moments, which nothing can catch: the target is whole,
// and after the next run no temporary file is left either.
TEST_F(LargeCardTest, KilledAtAnyMomentTheTargetIsWholeAndTheNextRunCleansUp) {
  const std::chrono::milliseconds duration = TimeOneRun();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long long> moment(0, duration.count() + 10);
  for (int trial = 0; trial < 8; ++trial) {
    const long long delay_ms = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(delay_ms) + " of " +
                 std::to_string(duration.count()) + " ms");
    ResetTarget();
    {
      CardFerryProcess run(Args(), folder_.path());
      ASSERT_TRUE(run.started());
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      run.Kill();
      run.Wait();
    }
    ExpectWholeOldOrNew();
    const Outcome next = RunCardFerryProgram(Args(), folder_.path());
    EXPECT_EQ(next.status, 0) << Describe(next);
    EXPECT_TRUE(ReadBytes(folder_.Path("game.mcr")) == *new_card_);
    EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"game.mcd", "game.mcr"}));
  }
}

// Reasons that only a real machine gives.

// The test command mounts a small file system and names a folder on it here.
TEST(CardFerryReasonTest, AFullDiskSaysSo) {
  const char* small_disk = std::getenv("CARD_FERRY_SMALL_DISK");
  if (small_disk == nullptr || *small_disk == '\0') {
    GTEST_SKIP() << "CARD_FERRY_SMALL_DISK names no small file system";
  }
  TempFolder folder;
  WriteBytes(folder.Path("big.mcd"), CardBytes(4u << 20));  // larger than the whole small disk
  const std::string target = (fs::path(small_disk) / "full-disk-test.mcr").string();
  WriteBytes(target, CardBytes(100));
  const std::vector<std::string> entries_before = testing::FolderEntries(small_disk);
  const Outcome outcome = RunCardFerryProgram(
      {"convert", "--to", "mcr", "--force", "-o", target, "big.mcd"}, folder.path());
  const std::vector<std::string> entries_after = testing::FolderEntries(small_disk);
  const std::optional<CardImage> after = ReadBytes(target);
  std::remove(target.c_str());
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(Lines(outcome.err),
            Lines_{"cardferry: " + target + ": File could not be written: the disk is full."});
  EXPECT_EQ(after, CardBytes(100));
  EXPECT_EQ(entries_after, entries_before);
}

// Made immutable on Linux, held open without sharing on Windows.
TEST(CardFerryReasonTest, ALockedOutputSaysWhy) {
  TempFolder folder;
  WriteBytes(folder.Path("game.mcd"), CardBytes(4096));
  WriteBytes(folder.Path("game.mcr"), CardBytes(100));
  Outcome outcome;
  {
    testing::LockedFile locked(folder.Path("game.mcr"));
    if (!locked.Works()) GTEST_SKIP() << "this file system cannot lock a file";
    outcome = RunCardFerryProgram({"convert", "--to", "mcr", "--force", "game.mcd"}, folder.path());
  }
#ifdef _WIN32
  const std::string reason = "another program is using it";
#else
  const std::string reason = "permission denied";  // an immutable file
#endif
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(Lines(outcome.err),
            Lines_{"cardferry: game.mcr: File could not be written: " + reason + "."});
  EXPECT_EQ(ReadBytes(folder.Path("game.mcr")), CardBytes(100));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"game.mcd", "game.mcr"}));
}

#ifndef _WIN32
TEST(CardFerryReasonTest, AnUnreadableCardSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder folder;
  WriteBytes(folder.Path("secret.mcd"), CardBytes(4096));
  ASSERT_TRUE(testing::UnixShell("chmod 0 " + testing::ShellPath(folder.Path("secret.mcd"))));
  const Outcome outcome =
      RunCardFerryProgram({"convert", "--to", "mcr", "secret.mcd"}, folder.path());
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(Lines(outcome.err),
            Lines_{"cardferry: secret.mcd: File could not be read: permission denied."});
}
#endif

}  // namespace
}  // namespace card_ferry

// cardferry's command line run in this process on a file system in memory,
// so that every failure the system can report, at every step of a write,
// is seen as the person at the terminal sees it.
#include "cli/cardferry_app.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "card_containers/card_file.h"
#include "memory_card/card_check.h"
#include "memory_card/single_save.h"
#include "tests/card_bytes.h"
#include "tests/card_fixtures.h"
#include "tests/cardferry_in_process.h"
#include "tests/fault_file_system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace card_ferry::cli {
namespace {

using testing::CardBytes;
using testing::FaultFileSystem;
using testing::Step;
using testing::TextBytes;
using Files = FaultFileSystem::Files;

using Result = testing::InProcessRun;
using testing::RunIn;

const CardImage kCard = CardBytes(4096);
const CardImage kOldTarget = TextBytes("the old target");

struct ReadCase {
  const char* name;
  Status status;  // what reading the source gives
  std::string message;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CardFerryReadFailureTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CardFerryReadFailureTest, NamesTheReasonAndWritesNothing) {
  const ReadCase& c = GetParam();
  for (const char* command : {"convert", "check"}) {
    SCOPED_TRACE(command);
    FaultFileSystem fs;
    fs.AddFile("game.mcd", kCard);
    fs.FailAt(Step::kRead, c.status, "game.mcd");
    std::vector<std::string> args = {command, "game.mcd"};
    if (std::string(command) == "convert") args = {"convert", "--to", "mcr", "game.mcd"};
    const Result run = RunIn(fs, args);
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cardferry: game.mcd: " + c.message + "\n");
    EXPECT_EQ(fs.Now(), (Files{{"game.mcd", kCard}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, CardFerryReadFailureTest,
    ::testing::Values(
        ReadCase{"NoSuchFile", Status(FileError::kNotFound), "There is no such file."},
        ReadCase{"Folder", Status(FileError::kIsFolder), "File could not be read: it is a folder."},
        ReadCase{"Pipe", Status(FileError::kIsPipe),
                 "File could not be read: it is a named pipe (FIFO)."},
        ReadCase{"Device", Status(FileError::kIsDevice), "File could not be read: it is a device."},
        ReadCase{"PermissionDenied", Status(FileError::kPermissionDenied),
                 "File could not be read: permission denied."},
        ReadCase{"HeldByAnotherProgram", Status(FileError::kInUse),
                 "File could not be read: another program is using it."},
        ReadCase{"TooLargeForMemory", Status(FileError::kTooLarge),
                 "File could not be read: it is too large to be held in memory."},
        ReadCase{"ShorterThanItsLength", Status(FileError::kShortRead),
                 "File could not be read: it ended before its length."},
        ReadCase{"DeviceError", Status(FileError::kIoError),
                 "File could not be read: the device reported an input/output error."}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

struct WriteCase {
  const char* name;
  Step step;      // the step of the write that fails
  Status status;  // and what it gives
  std::string reason;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class CardFerryWriteFailureTest : public ::testing::TestWithParam<WriteCase> {};

// Each step of the write failing, onto an existing target with --force: the
// reason reaches the terminal, the old target stays, nothing else is left.
TEST_P(CardFerryWriteFailureTest, NamesTheReasonAndKeepsTheOldTarget) {
  const WriteCase& c = GetParam();
  FaultFileSystem fs;
  fs.AddFile("game.mcd", kCard);
  fs.AddFile("game.mcr", kOldTarget);
  fs.FailAt(c.step, c.status, "game.mcr");
  const Result run = RunIn(fs, {"convert", "--to", "mcr", "--force", "game.mcd"});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "cardferry: game.mcr: File could not be written: " + c.reason + ".\n");
  EXPECT_EQ(fs.Now(), (Files{{"game.mcd", kCard}, {"game.mcr", kOldTarget}}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CardFerryWriteFailureTest,
    ::testing::Values(WriteCase{"InspectDenied", Step::kInspect,
                                Status(FileError::kPermissionDenied), "permission denied"},
                      WriteCase{"CreateOnAReadOnlyVolume", Step::kCreate,
                                Status(FileError::kReadOnlyFileSystem),
                                "the file system is read-only"},
                      WriteCase{"CreateWithTheNameTooLong", Step::kCreate,
                                Status(FileError::kNameTooLong), "the name is too long"},
                      WriteCase{"WriteOnAFullDisk", Step::kWrite, Status(FileError::kDiskFull),
                                "the disk is full"},
                      WriteCase{"FlushOnAFailingDevice", Step::kFlush, Status(FileError::kIoError),
                                "the device reported an input/output error"},
                      WriteCase{"CloseOnAFullDisk", Step::kClose, Status(FileError::kDiskFull),
                                "the disk is full"},
                      WriteCase{"PublishWhileHeldByAnotherProgram", Step::kPublish,
                                Status(FileError::kInUse), "another program is using it"}),
    [](const ::testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.name); });

// A code without words of its own here gets the system's, which differ
// from one system and language to the next, and the code for a search.
TEST(CardFerrySystemWordsTest, AnUnnamedErrorGivesTheSystemsWordsAndItsCode) {
#ifdef _WIN32
  const Status unnamed(FileError::kOther, ERROR_NOT_SAME_DEVICE);
  const std::string code = " (Windows error 17).\n";
#else
  const Status unnamed(FileError::kOther, EXDEV);
  const std::string code = " (error " + std::to_string(EXDEV) + ").\n";
#endif
  FaultFileSystem fs;
  fs.AddFile("game.mcd", kCard);
  fs.FailAt(Step::kPublish, unnamed);
  const Result run = RunIn(fs, {"convert", "--to", "mcr", "game.mcd"});
  const std::string start = "cardferry: game.mcr: File could not be written: ";
  EXPECT_EQ(run.status, kExitFailure);
  ASSERT_GT(run.err.size(), start.size() + code.size()) << run.err;
  EXPECT_EQ(run.err.substr(0, start.size()), start);
  EXPECT_EQ(run.err.substr(run.err.size() - code.size()), code);
  EXPECT_EQ(fs.Now(), (Files{{"game.mcd", kCard}}));
}

TEST(CardFerryBatchTest, OneFailingCardDoesNotStopTheOthers) {
  FaultFileSystem fs;
  for (const char* name : {"a.mcd", "b.mcd", "c.mcd"}) fs.AddFile(name, kCard);
  fs.FailAt(Step::kWrite, Status(FileError::kDiskFull), "b.mcr");
  const Result run = RunIn(fs, {"convert", "--to", "mcr", "a.mcd", "b.mcd", "c.mcd"});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.out, "a.mcd -> a.mcr\nc.mcd -> c.mcr\n");
  EXPECT_EQ(run.err, "cardferry: b.mcr: File could not be written: the disk is full.\n");
  EXPECT_EQ(fs.Now(), (Files{{"a.mcd", kCard},
                             {"a.mcr", kCard},
                             {"b.mcd", kCard},
                             {"c.mcd", kCard},
                             {"c.mcr", kCard}}));
}

// Without --force the output is published only where no file is: one that
// appears while the card is written is kept, and the run says so.
TEST(CardFerryBatchTest, AnOutputThatAppearsMeanwhileIsNotReplaced) {
  FaultFileSystem fs;
  fs.AddFile("game.mcd", kCard);
  fs.FailAt(Step::kPublish, Status(FileError::kExists), "game.mcr");
  const Result run = RunIn(fs, {"convert", "--to", "mcr", "game.mcd"});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, "cardferry: game.mcr: File exists; give --force to replace it.\n");
  EXPECT_EQ(fs.Now(), (Files{{"game.mcd", kCard}}));
}

// Two outputs of one run that are one file by another name (here a link):
// the second is refused, naming both sources, and the first stays.
TEST(CardFerryBatchTest, AnOutputWrittenInThisRunIsNotWrittenOver) {
  FaultFileSystem fs;
  fs.AddFile("a.mcd", kCard);
  fs.AddFile("b.mcd", CardBytes(100));
  fs.AddLink("b.mcr", "a.mcr");
  const Result run = RunIn(fs, {"convert", "--to", "mcr", "--force", "a.mcd", "b.mcd"});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.out, "a.mcd -> a.mcr\n");
  EXPECT_EQ(run.err,
            "cardferry: b.mcr: File was written from a.mcd in this run; b.mcd is not converted "
            "over it.\n");
  EXPECT_EQ(fs.Now(), (Files{{"a.mcd", kCard}, {"a.mcr", kCard}, {"b.mcd", CardBytes(100)}}));
}

// Every edit of a card in place, stopped as a crash stops it after each of
// its steps in turn: the card holds its old bytes or exactly its new ones,
// nothing else is changed, and at most one temporary is left. The loop
// counts the steps of a run without a crash first, so that every step of
// the lock, the reading, the check before the publish and the safe write is
// a stopping point.
struct EditCase {
  const char* name;
  Files files;  // before the edit
  std::vector<std::string> args;
  std::string card;  // the card that the edit changes
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::vector<EditCase> EditCases() {
  const CardImage card = testing::CardWithSaves();
  const CardCheck check = CheckCard(card);
  SingleSave save;
  EXPECT_TRUE(TakeSave(card, check.saves[1], &save).ok());
  // The same save with other data, to replace the one on the card.
  SingleSave changed = save;
  changed.blocks[0x1000] ^= 0xFF;
  Bytes dexdrive;
  EXPECT_TRUE(WrapCard(ContainerOf(ContainerId::kDexDrive), card, nullptr, &dexdrive).ok());
  return {
      {"Import", {{"c.mcr", testing::FormattedCard()}, {"s.mcs", McsFile(save)}},
       {"import", "c.mcr", "s.mcs"}, "c.mcr"},
      {"ImportReplacing", {{"c.mcr", card}, {"s.mcs", McsFile(changed)}},
       {"import", "--replace", "c.mcr", "s.mcs"}, "c.mcr"},
      {"Copy", {{"from.mcr", card}, {"c.mcr", testing::FormattedCard()}},
       {"copy", "from.mcr", "1", "c.mcr"}, "c.mcr"},
      {"Delete", {{"c.mcr", card}}, {"delete", "c.mcr", "1"}, "c.mcr"},
      {"DeleteOnADexDriveCard", {{"c.gme", dexdrive}}, {"delete", "c.gme", "4"}, "c.gme"},
      {"Restore", {{"c.mcr", card}}, {"restore", "c.mcr", "7"}, "c.mcr"},
      {"Rename", {{"c.mcr", card}}, {"rename", "c.mcr", "6", "BISLPS-01234NEW"}, "c.mcr"},
      {"RenameOnADexDriveCard", {{"c.gme", dexdrive}},
       {"rename", "c.gme", "BASLUS-00001GAME0001", "BASLUS-00001GAME2"}, "c.gme"},
      {"Comment", {{"c.gme", dexdrive}}, {"comment", "c.gme", "4", "Level 3"}, "c.gme"},
  };
}

class CardFerryEditCrashTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(CardFerryEditCrashTest, AtEveryStepTheCardIsOldOrNew) {
  const EditCase& c = GetParam();
  const CardImage old_card = c.files.at(c.card);
  std::size_t steps = 0;
  CardImage new_card;
  {
    FaultFileSystem fs;
    for (const auto& [path, bytes] : c.files) fs.AddFile(path, bytes);
    const Result run = RunIn(fs, c.args);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    new_card = fs.Now().at(c.card);
    ASSERT_NE(new_card, old_card);
    steps = fs.step_count();
  }
  for (std::size_t stop = 0; stop <= steps; ++stop) {
    FaultFileSystem fs;
    for (const auto& [path, bytes] : c.files) fs.AddFile(path, bytes);
    fs.StopAfter(stop);
    const Result run = RunIn(fs, c.args);
    SCOPED_TRACE(::testing::Message()
                 << "stopped after " << (fs.steps().empty() ? "nothing" : fs.steps().back()));
    Files after = fs.AfterCrash();
    ASSERT_EQ(after.count(c.card), 1u) << "the card is gone";
    EXPECT_TRUE(after[c.card] == old_card || after[c.card] == new_card)
        << "the card holds " << after[c.card].size() << " other bytes";
    // A run that says it worked has put the new card in place.
    if (run.status == kExitSuccess) {
      EXPECT_EQ(after[c.card], new_card);
    }
    int temporaries = 0;
    for (const auto& [path, bytes] : after) {
      if (path == c.card) continue;
      if (FaultFileSystem::IsTemporary(path)) {
        ++temporaries;
      } else {
        EXPECT_EQ(bytes, c.files.at(path)) << path << " was changed";
      }
    }
    EXPECT_LE(temporaries, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, CardFerryEditCrashTest, ::testing::ValuesIn(EditCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// A file far longer than any card file, which begins with a card (or with
// a save): every command that reads a card or a save reads no more of it
// than a card file can hold, and a byte more, and then refuses it, or, when
// it only takes a save off it, takes the save from what it read.
TEST(CardFerryHugeFileTest, IsReadNoFurtherThanACardFileReaches) {
  // The largest card file: a DexDrive header of 3904 bytes and a card.
  constexpr std::size_t kReadAtMost = 3904 + 131072 + 1;
  constexpr std::size_t kHuge = std::size_t{4} << 20;
  CardImage huge_card = testing::CardWithSaves();
  huge_card.resize(kHuge, 0);
  CardImage huge_save = testing::BlockBytes(testing::CardWithSaves(), {4});
  huge_save.resize(kHuge, 0);
  const CardImage save = testing::BlockBytes(testing::CardWithSaves(), {4});
  const std::string damaged =
      "The card was not changed, as it is damaged: The card is 4194304 bytes, 4063232 more "
      "than a whole card of 131072 bytes; the bytes after the card are not read.";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::vector<Row> rows = {
      {{"delete", "huge.mcr", "4"}, 1, "", "cardferry: huge.mcr: " + damaged + "\n"},
      {{"restore", "huge.mcr", "7"}, 1, "", "cardferry: huge.mcr: " + damaged + "\n"},
      {{"import", "huge.mcr", "BESCES_00344SAVE"}, 1, "", "cardferry: huge.mcr: " + damaged + "\n"},
      {{"copy", "card.mcr", "4", "huge.mcr"}, 1, "", "cardferry: huge.mcr: " + damaged + "\n"},
      // The huge file given as the save.
      {{"import", "card.mcr", "huge.mcr"},
       1,
       "",
       "cardferry: huge.mcr: File is a memory card, not a single save.\n"
       "cardferry: card.mcr: Nothing was put on the card.\n"},
      {{"import", "card.mcr", "BASLUS-00031HUGE"},
       1,
       "",
       "cardferry: BASLUS-00031HUGE: File is not a single save: *"},
      // A save is taken off it from its start.
      {{"export", "huge.mcr", "4", "-o", "save.mcs"}, 0, "huge.mcr block 4 -> save.mcs\n", ""},
      {{"copy", "huge.mcr", "1", "blank.mcr"},
       0,
       "huge.mcr block 1 -> blank.mcr, blocks 1-3\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1] + " " + row.args[2]);
    FaultFileSystem fs;
    fs.AddFile("huge.mcr", huge_card);
    fs.AddFile("BASLUS-00031HUGE", huge_save);
    fs.AddFile("card.mcr", testing::CardWithSaves());
    fs.AddFile("blank.mcr", testing::FormattedCard());
    fs.AddFile("BESCES_00344SAVE", save);
    const Result run = RunIn(fs, row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, row.out);
    if (!row.err.empty() && row.err.back() == '*') {
      EXPECT_EQ(run.err.rfind(row.err.substr(0, row.err.size() - 1), 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, row.err);
    }
    EXPECT_LE(fs.largest_read(), kReadAtMost);
    EXPECT_TRUE(fs.Now().at("huge.mcr") == huge_card);
  }
}

}  // namespace
}  // namespace card_ferry::cli

// Faults caused for real: targets that cannot be written, a source held open
// by another program, a full disk. Each must give its message, leave target
// and source byte for byte as they were, and leave no temporary file.
#include "tests/e2e/driver_test.h"

namespace card_ferry::e2e {
namespace {

constexpr std::size_t kCardSize = 128 * 1024;
constexpr wchar_t kSmallDiskVariable[] = L"CARD_FERRY_SMALL_DISK";

// The fixture of the fault tests: the row's program with a card to convert,
// and the steps of the Convert command up to its message.
template <typename Row>
class FaultTest : public ProgramTest<Row> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest<Row>::SetUp());
    source_ = this->folder().Path(L"card" + this->program().source_extension);
    source_bytes_ = SourceFileFor(this->program(), CardBytes(kCardSize));
    ASSERT_TRUE(WriteFileBytes(source_, source_bytes_));
  }

  // Converts to the target, answering Yes when the dialog asks to replace it,
  // and gives the message box that follows.
  HWND ConvertTo(const std::wstring& target, const std::wstring& expected_message) {
    this->TypeSource(source_);
    HWND dialog = this->PressConvert();
    EXPECT_NE(dialog, nullptr) << "no Save dialog";
    if (dialog == nullptr) return nullptr;
    this->TypeFileNameAndPressOk(dialog, target);
    if (HWND prompt = this->WaitForCloseOrPrompt(dialog)) this->Answer(prompt, IDYES);
    EXPECT_TRUE(WaitUntilClosed(dialog)) << "the Save dialog stays open";
    return this->ExpectMessage(expected_message);
  }

  std::wstring source_;
  CardImage source_bytes_;
};

// Targets that cannot be written.
enum class WriteFault {
  kReadOnlyTarget,
  kTargetHeldOpen,
  kFolderMissing,
  kReadOnlySource,
  kPathTooLongForTheDialog,  // the Save dialog fails rather than being cancelled
};

struct WriteFaultCase : ProgramRow {
  WriteFault fault;
};

class WriteFaultTest : public FaultTest<WriteFaultCase> {};

TEST_P(WriteFaultTest, SaysSoAndChangesNothing) {
  const CardImage old_target(kCardSize + 5000, 0x5A);
  std::wstring target = folder().Path(L"old" + program().target_extension);
  std::unique_ptr<HeldOpenFile> held;
  switch (GetParam().fault) {
    case WriteFault::kReadOnlyTarget:
      ASSERT_TRUE(WriteFileBytes(target, old_target));
      ASSERT_TRUE(SetReadOnly(target, true));
      break;
    case WriteFault::kTargetHeldOpen:
      ASSERT_TRUE(WriteFileBytes(target, old_target));
      break;
    case WriteFault::kFolderMissing:
      target = folder().Path(L"no such folder\\new" + program().target_extension);
      break;
    case WriteFault::kReadOnlySource:
      target = source_;
      ASSERT_TRUE(SetReadOnly(source_, true));
      break;
    case WriteFault::kPathTooLongForTheDialog: {
      // 257 characters: more than the 254 that the dialog's buffer holds, so
      // the dialog fails. (Not more than MAX_PATH: Wine 8's dialog then
      // overruns a buffer of its own and the program crashes in comdlg32.)
      const std::size_t fixed = folder().Path(program().target_extension).size();
      target = folder().Path(std::wstring(257 - fixed, L'n') + program().target_extension);
      ASSERT_EQ(target.size(), 257u);
      break;
    }
  }
  const std::vector<std::wstring> before = folder().Entries();
  const std::optional<CardImage> target_before = ReadFileBytes(target);
  if (GetParam().fault == WriteFault::kTargetHeldOpen) {
    held = std::make_unique<HeldOpenFile>(target);
    ASSERT_TRUE(held->Valid());
  }

  HWND box = ConvertTo(target, kWriteFailed);
  ASSERT_NE(box, nullptr);
  ASSERT_NO_FATAL_FAILURE(Dismiss(box));
  EXPECT_TRUE(ShowsNothing());
  held.reset();

  EXPECT_EQ(folder().Entries(), before) << "a temporary file is left, or a file went";
  const std::optional<CardImage> target_after = ReadFileBytes(target);
  EXPECT_TRUE(target_after == target_before)
      << "the target changed from " << Size(target_before) << " to " << Size(target_after);
  EXPECT_EQ(ReadFileBytes(source_), source_bytes_) << "the source changed";
}

std::vector<WriteFaultCase> WriteFaultCases() {
  std::vector<WriteFaultCase> cases;
  for (const ProgramInfo* p : AllPrograms()) {
    cases.push_back({{"ReadOnlyTarget", p}, WriteFault::kReadOnlyTarget});
    cases.push_back({{"TargetHeldOpenWithoutSharing", p}, WriteFault::kTargetHeldOpen});
    cases.push_back({{"TargetFolderMissing", p}, WriteFault::kFolderMissing});
    cases.push_back({{"ReadOnlySourceAsTarget", p}, WriteFault::kReadOnlySource});
    cases.push_back({{"PathTooLongForTheSaveDialog", p}, WriteFault::kPathTooLongForTheDialog});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFaultTest, ::testing::ValuesIn(WriteFaultCases()), RowName());

// A source that another program holds open without sharing.
class ReadFaultTest : public FaultTest<const ProgramInfo*> {};

TEST_P(ReadFaultTest, SourceHeldOpenWithoutSharingCannotBeRead) {
  const std::vector<std::wstring> before = folder().Entries();
  {
    const HeldOpenFile held(source_);
    ASSERT_TRUE(held.Valid());
    TypeSource(source_);
    HWND box = PressConvert();
    ASSERT_NE(box, nullptr) << "nothing shown";
    HWND message = ExpectMessage(kReadFailed);
    ASSERT_EQ(message, box) << "a dialog other than the message came first";
    ASSERT_NO_FATAL_FAILURE(Dismiss(message));
    EXPECT_TRUE(ShowsNothing()) << "no Save dialog after the message";
  }
  EXPECT_EQ(folder().Entries(), before);
  EXPECT_EQ(ReadFileBytes(source_), source_bytes_);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadFaultTest, ::testing::ValuesIn(AllPrograms()), RowName());

// A full disk: a small file system made for the test run and mapped as a
// drive, whose letter CARD_FERRY_SMALL_DISK names ("S:\"). The tests take it
// one at a time (RESOURCE_LOCK), since each fills it.
struct SmallDiskCase : ProgramRow {
  bool target_exists;
};

class SmallDiskTest : public FaultTest<SmallDiskCase> {
 protected:
  void SetUp() override {
    wchar_t drive[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(kSmallDiskVariable, drive, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      GTEST_SKIP() << "CARD_FERRY_SMALL_DISK is not set: no small file system could be "
                      "mounted here (the test command mounts one when it runs as root or "
                      "with sudo), so the full-disk case is not tested";
    }
    disk_folder_ = std::make_unique<ScratchFolder>(drive);
    ASSERT_TRUE(disk_folder_->Valid()) << "cannot make a folder on " << Narrow(drive);
    ASSERT_NO_FATAL_FAILURE(FaultTest::SetUp());
  }
  void TearDown() override {
    FaultTest::TearDown();
    disk_folder_.reset();
  }

  std::unique_ptr<ScratchFolder> disk_folder_;
};

TEST_P(SmallDiskTest, FullDiskSaysSoAndChangesNothing) {
  const std::wstring target = disk_folder_->Path(L"card" + program().target_extension);
  if (GetParam().target_exists) {
    ASSERT_TRUE(WriteFileBytes(target, CardImage(3000, 0x77)));
  }
  const std::optional<ULONGLONG> free_bytes = FillVolume(disk_folder_->Path(L"filler"));
  ASSERT_TRUE(free_bytes) << "cannot fill the small disk";
  ASSERT_LT(*free_bytes, kCardSize) << "the disk still has room for the card";
  const std::vector<std::wstring> before = disk_folder_->Entries();
  const std::optional<CardImage> target_before = ReadFileBytes(target);

  HWND box = ConvertTo(target, kWriteFailed);
  ASSERT_NE(box, nullptr);
  ASSERT_NO_FATAL_FAILURE(Dismiss(box));
  EXPECT_TRUE(ShowsNothing());

  EXPECT_EQ(disk_folder_->Entries(), before) << "a temporary file is left";
  const std::optional<CardImage> target_after = ReadFileBytes(target);
  EXPECT_TRUE(target_after == target_before)
      << "the target changed from " << Size(target_before) << " to " << Size(target_after);
  EXPECT_EQ(ReadFileBytes(source_), source_bytes_);
}

std::vector<SmallDiskCase> SmallDiskCases() {
  std::vector<SmallDiskCase> cases;
  for (const ProgramInfo* p : AllPrograms()) {
    cases.push_back({{"NewTarget", p}, false});
    cases.push_back({{"ExistingTarget", p}, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallDiskTest, ::testing::ValuesIn(SmallDiskCases()), RowName());

// The icon of each message, which only the screen shows.
enum class Message { kWrongFormat, kReadFailed, kWriteFailed };

struct MessageIconCase : ProgramRow {
  Message message;
  MessageIcon icon;
};

class MessageIconOnScreenTest : public FaultTest<MessageIconCase> {};

TEST_P(MessageIconOnScreenTest, ShowsTheIcon) {
  HWND box = nullptr;
  switch (GetParam().message) {
    case Message::kWrongFormat:
      ASSERT_TRUE(WriteFileBytes(source_, TextBytes("not a card")));
      TypeSource(source_);
      PressConvert();
      box = ExpectMessage(kWrongFormat);
      break;
    case Message::kReadFailed: {
      const HeldOpenFile held(source_);
      TypeSource(source_);
      PressConvert();
      box = ExpectMessage(kReadFailed);
      break;
    }
    case Message::kWriteFailed: {
      const std::wstring target = folder().Path(L"old" + program().target_extension);
      ASSERT_TRUE(WriteFileBytes(target, TextBytes("old")));
      ASSERT_TRUE(SetReadOnly(target, true));
      box = ConvertTo(target, kWriteFailed);
      break;
    }
  }
  ASSERT_NE(box, nullptr);
  MessageIcon shown = MessageIcon::kUnknown;
  WaitUntil([&] {
    shown = IdentifyMessageIcon(box);
    return shown == GetParam().icon;
  });
  EXPECT_STREQ(IconName(shown), IconName(GetParam().icon));
  ASSERT_NO_FATAL_FAILURE(Dismiss(box));
}

std::vector<MessageIconCase> MessageIconCases() {
  std::vector<MessageIconCase> cases;
  for (const ProgramInfo* p : AllPrograms()) {
    if (p != &Tandrik()) {  // Tandrik takes any file
      cases.push_back(
          {{"WrongFormatInformation", p}, Message::kWrongFormat, MessageIcon::kInformation});
    }
    cases.push_back({{"ReadFailedWarning", p}, Message::kReadFailed, MessageIcon::kWarning});
    cases.push_back({{"WriteFailedWarning", p}, Message::kWriteFailed, MessageIcon::kWarning});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageIconOnScreenTest, ::testing::ValuesIn(MessageIconCases()),
                         RowName());

}  // namespace
}  // namespace card_ferry::e2e

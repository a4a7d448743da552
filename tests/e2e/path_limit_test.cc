// A source path near MAX_PATH, typed into the text box of the programs that
// propose the target's whole path (Quistor, Tandrik), and the proposed name
// accepted by Enter: what is written carries the target's extension, or
// nothing is written and the failure is shown; never a name cut short to
// fit the dialog's 254-character buffer. The tests forget the folders the
// dialogs remember and follow the keyboard focus, so they run alone.
#include <algorithm>

#include "converter_window/control_ids.h"
#include "tests/card_bytes.h"
#include "tests/e2e/driver_test.h"
#include "tests/e2e/wine_settings.h"

namespace card_ferry::e2e {
namespace {

constexpr std::size_t kCardSize = 128 * 1024;

struct PathLimitCase : ProgramRow {
  std::size_t source_length;  // of the typed path, C:\ to the extension
};

class PathLimitAloneTest : public DriverTest, public ::testing::WithParamInterface<PathLimitCase> {
 protected:
  void SetUp() override {
    if (!RunningUnderWine()) {
      GTEST_SKIP() << "forgets the folders that the dialogs remember, which only a Wine test "
                      "prefix may lose";
    }
    ASSERT_TRUE(ClearDialogMemory());
    top_ = std::make_unique<ScratchFolder>(L"C:\\");
    ASSERT_TRUE(top_->Valid());
    // Folders below C:\ until the source, "c" and the extension, is as long
    // as the row says.
    const std::wstring name = L"c" + RowProgram(GetParam()).source_extension;
    cards_ = top_->path();
    std::size_t extra = GetParam().source_length - (cards_.size() + 1 + name.size());
    while (extra > 0) {
      // A folder takes a backslash and at least one character.
      std::size_t length = std::min<std::size_t>(100, extra - 1);
      if (extra - (length + 1) == 1) --length;
      cards_ += L"\\" + std::wstring(length, L'd');
      extra -= length + 1;
      ASSERT_TRUE(CreateDirectoryW(cards_.c_str(), nullptr)) << Narrow(cards_);
    }
    source_ = cards_ + L"\\" + name;
    ASSERT_EQ(source_.size(), GetParam().source_length) << Narrow(source_);
    ASSERT_TRUE(WriteFileBytes(source_, SourceFileFor(RowProgram(GetParam()), card_)));
    ASSERT_NO_FATAL_FAILURE(Start(RowProgram(GetParam())));
  }

  void TearDown() override {
    DriverTest::TearDown();
    top_.reset();
  }

  const CardImage card_ = testing::CardBytes(kCardSize);
  std::unique_ptr<ScratchFolder> top_;
  std::wstring cards_;  // the source's folder
  std::wstring source_;
};

TEST_P(PathLimitAloneTest, AcceptingTheProposedNameNeverWritesANameCutShort) {
  const std::wstring target_name = L"c" + program().target_extension;
  const std::wstring target = cards_ + L"\\" + target_name;
  TypeSource(source_);
  HWND dialog = PressConvert();
  ASSERT_NE(dialog, nullptr) << "no Save dialog";
  ASSERT_EQ(Narrow(TextOf(dialog)), Narrow(program().save_title));
  HWND name_box = GetDlgItem(dialog, kFileNameBox);
  // The whole path does not fit: the name alone is proposed, in its folder.
  EXPECT_EQ(Narrow(TextOf(name_box)), Narrow(target_name)) << "the name box's text, exactly";
  EXPECT_EQ(Narrow(TextOf(GetDlgItem(dialog, kFolderList))), Narrow(LastComponent(cards_)));

  HWND focus = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    focus = FocusOf(app().thread_id());
    return focus != nullptr && (focus == name_box || IsChild(name_box, focus));
  })) << "the name box does not get the focus";
  PressEnter(focus);  // Save is the default button
  ASSERT_TRUE(WaitUntilClosed(dialog)) << "the Save dialog stays open";
  ExpectStillRunning();

  // Either the card is written under its whole name, or the dialog could
  // not give that name back, which the program says.
  if (target.size() < 255) {
    EXPECT_TRUE(ShowsNothing()) << ShownDialogs();
    EXPECT_TRUE(WaitUntilFileHolds(target, TargetFileFor(program(), card_)))
        << Narrow(target) << " holds " << Size(ReadFileBytes(target));
    std::vector<std::wstring> expected = {L"c" + program().source_extension, target_name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(cards_), expected);
  } else {
    HWND box = ExpectMessage(kWriteFailed);
    ASSERT_NE(box, nullptr) << ShownDialogs();
    ASSERT_NO_FATAL_FAILURE(Dismiss(box));
    EXPECT_EQ(FolderEntries(cards_),
              std::vector<std::wstring>{L"c" + program().source_extension})
        << "a file was written beside the source";
  }
  EXPECT_EQ(ReadFileBytes(source_), SourceFileFor(program(), card_));
}

std::vector<PathLimitCase> PathLimitCases() {
  std::vector<PathLimitCase> cases;
  for (const ProgramInfo* p : {&Quistor(), &Tandrik()}) {
    cases.push_back({{"Source254", p}, 254});
    cases.push_back({{"Source255", p}, 255});
    cases.push_back({{"Source256", p}, 256});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PathLimitAloneTest, ::testing::ValuesIn(PathLimitCases()),
                         RowName());

}  // namespace
}  // namespace card_ferry::e2e

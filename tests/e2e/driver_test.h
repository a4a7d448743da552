// The fixture of every end-to-end test: one program started in a fresh
// folder, the user's actions on it, and on the first failure a description
// of every window it shows and a screenshot saved beside the test's output.
// ProgramTest<Row> runs a table of rows, each naming the program it starts.
#ifndef TESTS_E2E_DRIVER_TEST_H_
#define TESTS_E2E_DRIVER_TEST_H_

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/card_bytes.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/program_table.h"
#include "tests/e2e/running_program.h"
#include "tests/e2e/scratch_files.h"

namespace card_ferry::e2e {

using card_ferry::testing::CardBytes;
using card_ferry::testing::Concat;
using card_ferry::testing::DocumentedVgsHeader;
using card_ferry::testing::TextBytes;

// Common-dialog controls as the Open and Save dialogs number them.
inline constexpr int kFileNameBox = 0x47C;
inline constexpr int kFileTypeList = 0x470;
inline constexpr int kFolderList = 0x471;
inline constexpr int kReadOnlyBox = 0x410;
// The text of a message box.
inline constexpr int kMessageText = 0xFFFF;

inline constexpr wchar_t kWrongFormat[] = L"File is in a wrong format.";
inline constexpr wchar_t kReadFailed[] = L"File could not be read.";
inline constexpr wchar_t kWriteFailed[] = L"File could not be written.";

struct MessageBoxSeen {
  std::wstring caption;
  std::wstring text;
  std::vector<int> buttons;  // ids of the visible buttons
};

enum class MessageIcon { kInformation, kWarning, kError, kQuestion, kUnknown };
const char* IconName(MessageIcon icon);

// The standard icon a message box shows, told apart by its pixels on the
// screen (icon handles mean nothing across processes). Needs the box
// unobscured, so only tests that have the screen to themselves use it.
MessageIcon IdentifyMessageIcon(HWND message_box);

std::string Narrow(const std::wstring& text);  // for messages: UTF-8

// How a program is started.
struct StartOptions {
  // Its working folder; empty for a fresh folder of its own (folder()).
  std::wstring working_folder;
  // The screen's dots per inch that it sees, set through Wine's LogPixels
  // for its start only; 0 leaves the setting alone. Only for tests that run
  // alone, since every program started meanwhile would see it too.
  int dpi = 0;
};

class DriverTest : public ::testing::Test {
 public:
  // Prints every window of the program and saves a screenshot; called on a
  // test's first failure, and once only.
  void RecordFailureScene();

 protected:
  void TearDown() override;

  // Starts the program with a fresh folder as its working folder and waits
  // for its window. Use with ASSERT_NO_FATAL_FAILURE.
  void Start(const ProgramInfo& program, const StartOptions& options = {});

  const ProgramInfo& program() const { return *program_; }
  RunningProgram& app() { return *app_; }
  HWND window() const { return app_->window(); }
  HWND Control(int id) const { return app_->Control(id); }
  ScratchFolder& folder() { return *folder_; }

  // The user's actions on the converter window.
  std::wstring SourceText() const;
  void TypeSource(const std::wstring& text);
  // Clicks "..." or Convert and gives the dialog the window then shows, or
  // nullptr when none comes.
  HWND PressBrowse();
  HWND PressConvert();
  // Clicks the credit line.
  void ClickLink();

  // In an Open or Save dialog: types a path into the file name box and
  // presses OK.
  void TypeFileNameAndPressOk(HWND file_dialog, const std::wstring& path);
  // Presses Cancel and waits for the dialog to close; false when it stays.
  bool PressCancel(HWND dialog);
  // After OK in a file dialog: waits until it closes (nullptr) or shows a
  // prompt of its own (which is given).
  HWND WaitForCloseOrPrompt(HWND file_dialog);
  // Saves to a path that does not exist yet. Wine's Save dialog asks nothing
  // before creating a file; Windows asks, and this answers Yes there.
  void SaveAsNewFile(HWND save_dialog, const std::wstring& path);
  // Clicks a prompt's button and waits for the prompt to close.
  void Answer(HWND prompt, int button);

  MessageBoxSeen ReadMessageBox(HWND box) const;
  // Waits for a message box owned by the window and checks its caption,
  // text and single OK button; gives it (still open), or nullptr.
  HWND ExpectMessage(const std::wstring& text);
  // Presses OK in a message box and waits for it to close.
  void Dismiss(HWND box);

  // True when the window's thread is idle and shows no dialog at all: what
  // the window looks like after a command that ended without a word.
  bool ShowsNothing();
  // The caption and text of each dialog the window shows, for messages.
  std::string ShownDialogs();
  // Fails, saying how, unless the program still runs and its window still
  // answers: a program that crashed has either ended, or stopped answering
  // while Wine's crash dialog holds it.
  void ExpectStillRunning();
  // Waits until the file holds exactly the given bytes.
  bool WaitUntilFileHolds(const std::wstring& path, const CardImage& bytes);

 private:
  const ProgramInfo* program_ = nullptr;
  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<RunningProgram> app_;
  bool scene_recorded_ = false;
};

// Installs the listener that records the scene of a test's first failure.
void InstallFailureSceneListener();

// The start of every table row: its name and the program it starts. A row
// type derives from it and adds its own fields; a table of programs alone
// uses const ProgramInfo* as its row.
struct ProgramRow {
  const char* name;
  const ProgramInfo* program;
};

inline const ProgramInfo& RowProgram(const ProgramInfo* program) { return *program; }
inline const ProgramInfo& RowProgram(const ProgramRow& row) { return *row.program; }

// Rows print as the program's name and the row's.
inline void PrintTo(const ProgramInfo* program, std::ostream* out) { *out << program->name; }
inline std::ostream& operator<<(std::ostream& out, const ProgramRow& row) {
  return out << row.program->name << " " << row.name;
}

// Test names of rows: the program's name, then the row's.
struct RowName {
  std::string operator()(const ::testing::TestParamInfo<const ProgramInfo*>& info) const {
    return info.param->name;
  }
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.program->name) + "_" + info.param.name;
  }
};

// The fixture of a table: each row's program is started before its test.
template <typename Row>
class ProgramTest : public DriverTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(RowProgram(this->GetParam()))); }
};

}  // namespace card_ferry::e2e

#endif  // TESTS_E2E_DRIVER_TEST_H_

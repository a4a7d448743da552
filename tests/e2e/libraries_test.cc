// The common dialogs (comdlg32) and the shell (shell32) are loaded when the
// user first needs them, not at start. A program whose two DLLs cannot be
// loaded still starts, and each command ends as it does when its call fails:
// "..." empties the text box, Convert says "File could not be written." and
// writes nothing, and the credit line does nothing. Wine's DllOverrides for
// the program, with both DLLs disabled, make their loading fail in it.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>

#include "converter_window/control_ids.h"
#include "tests/e2e/driver_test.h"
#include "tests/e2e/wine_settings.h"

namespace card_ferry::e2e {
namespace {

// The names of the DLLs loaded in a process, in lower case.
std::vector<std::wstring> LoadedModules(DWORD process_id) {
  std::vector<std::wstring> names;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    std::wstring name = entry.szModule;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    names.push_back(name);
  }
  CloseHandle(snapshot);
  return names;
}

bool Loaded(const std::vector<std::wstring>& modules, const wchar_t* name) {
  return std::find(modules.begin(), modules.end(), name) != modules.end();
}

class LibrariesTest : public ProgramTest<const ProgramInfo*> {};

TEST_P(LibrariesTest, TheDialogsAreLoadedWhenFirstShownAndTheShellNotAtStart) {
  std::vector<std::wstring> modules = LoadedModules(app().process_id());
  ASSERT_TRUE(Loaded(modules, L"user32.dll")) << "the program's modules cannot be listed";
  EXPECT_FALSE(Loaded(modules, L"comdlg32.dll")) << "the common dialogs are loaded at start";
  EXPECT_FALSE(Loaded(modules, L"shell32.dll")) << "the shell is loaded at start";

  HWND dialog = PressBrowse();
  ASSERT_NE(dialog, nullptr) << "no Open dialog";
  modules = LoadedModules(app().process_id());
  EXPECT_TRUE(Loaded(modules, L"comdlg32.dll")) << "the Open dialog shows without comdlg32";
  EXPECT_TRUE(PressCancel(dialog));
}

// Wine's per-program settings disable the two DLLs for every program of
// that name started meanwhile, so these tests run alone.
class MissingLibrariesAloneTest : public ProgramTest<const ProgramInfo*> {
 protected:
  void SetUp() override {
    if (!RunningUnderWine()) GTEST_SKIP() << "the DLLs are disabled through Wine's settings";
    disabled_.emplace(LastComponent(ProgramFile(*GetParam())),
                      std::vector<std::wstring>{L"comdlg32", L"shell32"});
    ASSERT_TRUE(disabled_->Valid()) << "cannot set Wine's DllOverrides";
    ProgramTest::SetUp();
  }

  std::optional<ScopedDisabledDlls> disabled_;
};

TEST_P(MissingLibrariesAloneTest, StartsAndEachCommandFailsAsItsCallDoes) {
  const std::vector<std::wstring> modules = LoadedModules(app().process_id());
  ASSERT_TRUE(Loaded(modules, L"user32.dll")) << "the program's modules cannot be listed";

  // The credit line: the shell cannot be loaded, so nothing is opened and
  // nothing is shown. "...": no Open dialog, and its empty result replaces
  // the text. Both clicks are posted, the link's first, so once the text is
  // empty both have been handled.
  ClickLink();
  TypeSource(L"C:\\cards\\typed before" + program().source_extension);
  Click(Control(kBtnSource));
  EXPECT_TRUE(WaitUntil([&] { return SourceText().empty(); }))
      << "the text box still holds " << Narrow(SourceText());
  EXPECT_TRUE(ShowsNothing()) << ShownDialogs();

  // Convert: the source is read, then the Save dialog cannot be shown.
  const std::wstring name = L"card" + program().source_extension;
  const std::wstring source = folder().Path(name);
  const CardImage bytes = SourceFileFor(program(), CardBytes(128 * 1024));
  ASSERT_TRUE(WriteFileBytes(source, bytes));
  TypeSource(source);
  Click(Control(kBtnStart));
  HWND message = ExpectMessage(kWriteFailed);
  ASSERT_NE(message, nullptr) << ShownDialogs();
  ASSERT_NO_FATAL_FAILURE(Dismiss(message));
  EXPECT_TRUE(ShowsNothing()) << ShownDialogs();
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{name}) << "something was written";
  EXPECT_EQ(ReadFileBytes(source), bytes);
  ExpectStillRunning();
  const std::vector<std::wstring> after = LoadedModules(app().process_id());
  EXPECT_FALSE(Loaded(after, L"comdlg32.dll") || Loaded(after, L"shell32.dll"))
      << "a disabled DLL was loaded after all";
}

INSTANTIATE_TEST_SUITE_P(Programs, LibrariesTest, ::testing::ValuesIn(AllPrograms()), RowName());
INSTANTIATE_TEST_SUITE_P(Programs, MissingLibrariesAloneTest, ::testing::ValuesIn(AllPrograms()),
                         RowName());

}  // namespace
}  // namespace card_ferry::e2e

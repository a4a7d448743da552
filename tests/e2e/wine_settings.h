// Settings of the Wine prefix that some end-to-end tests change: the screen's
// DPI that a program sees, what the common dialogs remember, and the DLLs
// that a program may load. Only a test
// prefix may lose them, so the tests that use these run only under Wine,
// and alone (their suite names end in "AloneTest"; see CMakeLists.txt).
#ifndef TESTS_E2E_WINE_SETTINGS_H_
#define TESTS_E2E_WINE_SETTINGS_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace card_ferry::e2e {

// True in a process that runs under Wine: its ntdll exports
// wine_get_version, which no Windows ntdll has.
bool RunningUnderWine();

// Sets Wine's LogPixels, the screen's dots per inch that programs read when
// they start, and puts the old setting back when it goes.
class ScopedLogPixels {
 public:
  explicit ScopedLogPixels(int dpi);
  ~ScopedLogPixels();
  ScopedLogPixels(const ScopedLogPixels&) = delete;
  ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;
  bool Valid() const { return valid_; }

 private:
  bool valid_ = false;
  std::optional<DWORD> old_;  // nothing when the value was not set
};

// Disables DLLs for every program of one file name ("Marlune.exe") through
// Wine's per-program DllOverrides, so that loading them fails in a program
// started meanwhile, and puts the old settings back when it goes.
class ScopedDisabledDlls {
 public:
  ScopedDisabledDlls(const std::wstring& program_file_name, std::vector<std::wstring> dlls);
  ~ScopedDisabledDlls();
  ScopedDisabledDlls(const ScopedDisabledDlls&) = delete;
  ScopedDisabledDlls& operator=(const ScopedDisabledDlls&) = delete;
  bool Valid() const { return valid_; }

 private:
  std::wstring key_;
  std::vector<std::wstring> dlls_;
  std::vector<std::optional<std::wstring>> old_;  // nothing where a DLL had no setting
  bool valid_ = false;
};

// Forgets the folders that the Open and Save dialogs remember for each
// program, so that a dialog opens where its own rules put it.
bool ClearDialogMemory();

}  // namespace card_ferry::e2e

#endif  // TESTS_E2E_WINE_SETTINGS_H_

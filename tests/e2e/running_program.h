// One program under test, started as a user would start it, and ended
// for certain when the test is over.
#ifndef TESTS_E2E_RUNNING_PROGRAM_H_
#define TESTS_E2E_RUNNING_PROGRAM_H_

#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

namespace card_ferry::e2e {

class RunningProgram {
 public:
  // Starts the program file with the given working folder. The program runs in
  // a job that ends it, and whatever it started, when the driver ends, even
  // when the driver itself is killed.
  RunningProgram(const std::wstring& program_file, const std::wstring& working_folder);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits until the program shows its converter window. False, with the
  // reason in error(), when it does not.
  bool WaitForWindow();
  const std::string& error() const { return error_; }

  HWND window() const { return window_; }
  HWND Control(int id) const { return GetDlgItem(window_, id); }
  DWORD process_id() const { return process_id_; }
  DWORD thread_id() const { return thread_id_; }
  bool HasExited() const;
  // The exit code of a program that has ended (STILL_ACTIVE before).
  DWORD ExitCode() const;
  // Ends the program and everything it started, and waits until it has gone.
  void Kill();

 private:
  UniqueKernelHandle job_;
  UniqueKernelHandle process_;
  DWORD process_id_ = 0;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
  std::string error_;
};

}  // namespace card_ferry::e2e

#endif  // TESTS_E2E_RUNNING_PROGRAM_H_

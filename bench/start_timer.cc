// Measures how long Windows programs take from being started to showing
// their first window:
//
//   start_timer RUNS PROGRAM.exe...
//
// Each run starts the program with CreateProcess, watches for a visible
// top-level window of that process, then closes it (WM_CLOSE, or ends the
// process when it does not go). The programs take turns, so that a change
// of the machine's load falls on all of them alike, and each run begins one
// program further down the list, so that none always follows the same one;
// after each program has ended the timer waits a moment, so that Wine's
// tearing down of one does not fall on the start of the next. For each
// program it prints the median and the fastest of its runs in
// milliseconds, or "failed" when no window appeared within ten seconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The pause after a program has ended, before the next one starts.
constexpr DWORD kSettleMs = 200;

struct Search {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// One start of the program; negative when it showed no window.
double TimeStart(const std::string& program) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  std::string command_line = "\"" + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(program.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  Search search = {process.dwProcessId, nullptr};
  double elapsed = -1;
  for (;;) {
    EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
    QueryPerformanceCounter(&now);
    if (search.found != nullptr) {
      elapsed = Milliseconds(start, now, frequency);
      break;
    }
    if (Milliseconds(start, now, frequency) > 10000 ||
        WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      break;
    }
    Sleep(1);
  }
  if (search.found != nullptr) PostMessageA(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Sleep(kSettleMs);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 3 ? std::atoi(argv[1]) : 0;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: start_timer RUNS PROGRAM.exe...\n");
    return 64;
  }
  const std::vector<std::string> programs(argv + 2, argv + argc);
  std::vector<std::vector<double>> times(programs.size());
  std::vector<bool> failed(programs.size(), false);
  for (int run = 0; run < runs; ++run) {
    for (std::size_t turn = 0; turn < programs.size(); ++turn) {
      const std::size_t i = (static_cast<std::size_t>(run) + turn) % programs.size();
      if (failed[i]) continue;
      const double ms = TimeStart(programs[i]);
      if (ms < 0) {
        failed[i] = true;
      } else {
        times[i].push_back(ms);
      }
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (failed[i]) {
      std::printf("%s failed\n", programs[i].c_str());
      continue;
    }
    std::vector<double>& t = times[i];
    std::sort(t.begin(), t.end());
    const double median =
        t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    std::printf("%s %.1f %.1f\n", programs[i].c_str(), median, t.front());
  }
  return 0;
}

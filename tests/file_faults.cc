/*
 * Puts real files and folder entries into awkward states for tests: read-only, locked, very long,
 * at the path limit, or not a regular file. UnixShell, UnixEntry and MadeEntry all hand scripts to
 * RunUnixShell, with paths first turned into quoted Unix names by ShellPath. The read-only, locked
 * and made-entry objects apply their state in the constructor and undo it in the destructor, so
 * they must go before the folder that holds the file does. The functions up to MadeEntry are
 * shared; after them, one branch serves Windows and Wine and the other Linux.
 */
#include "tests/file_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace card_ferry::testing {
namespace {

// A text as one word for the shell, whatever it holds.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped
  // quote and opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string ShellPath(const std::string& path) {
  std::string unix_path = path;
#ifdef _WIN32
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  // Wine exports this function and Windows does not, so it is looked up at run time; without it
  // the result is an empty string, not a quoted path.
  const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_file_name == nullptr) return {};
  // The length -1 makes the count include the terminating null, so "a.mcr" gives 6 and the buffer
  // has room for it.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  char* name = unix_file_name(wide.c_str());
  if (name == nullptr) return {};
  unix_path = name;
  // Wine allocates the name on the process heap and leaves it to the caller, so it is freed once
  // copied.
  HeapFree(GetProcessHeap(), 0, name);
#endif
  return ShellQuote(unix_path);
}

bool UnixShell(const std::string& script) {
  const std::optional<ShellResult> result = RunUnixShell(script);
  if (!result) return false;
  EXPECT_EQ(result->status, 0) << script << "\n" << result->output;
  return result->status == 0;
}

std::string UnixEntry(const std::string& path) {
  const std::string p = ShellPath(path);
  // The -e test follows links and fails for a dangling one, so -L is asked too. A missing entry
  // still ends with status 0, which keeps "missing" apart from the empty text of a failure.
  const std::optional<ShellResult> result =
      RunUnixShell("if [ -e " + p + " ] || [ -L " + p + " ]; then stat -c '%F %a %u %g' " + p +
                   "; else echo missing; fi");
  if (!result || result->status != 0) return {};
  std::string text = result->output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<TargetAtThePathLimit> MakeTargetAtThePathLimit(const std::string& base,
                                                             const std::string& chosen_name) {
#ifdef _WIN32
  const std::string name = chosen_name.empty() ? "epsxe000.mcr" : chosen_name;
  // MAX_PATH counts the terminating null, which leaves 259 characters.
  const std::size_t limit = MAX_PATH - 1;
  const char separator = '\\';
#else
  const std::string name = chosen_name.empty() ? "x.mcr" : chosen_name;
  const std::size_t limit = PATH_MAX - 1;
  const char separator = '/';
#endif
  std::string folder = base;
  for (;;) {
    // What a further folder may take, with the last separator and the name set aside. With limit
    // 4095, a 5-character name and a folder of 4000, room is 89: a separator and 88 characters
    // make 4089, and the path ends at 4095. A room of 202 leaves 1, too little for a folder, so
    // the path is one shorter. The subtraction is unsigned: base, separator and name must fit the
    // limit from the start.
    const std::size_t room = limit - (folder.size() + 1 + name.size());
    if (room < 2) break;  // a folder takes a separator and a character
    folder += separator + std::string(std::min<std::size_t>(200, room - 1), 'd');
    // This is also false for a folder that already exists, so base should hold none from an
    // earlier call.
    if (!std::filesystem::create_directory(folder)) return std::nullopt;
  }
  return TargetAtThePathLimit{folder, name, folder + separator + name};
}

const std::vector<SpecialEntry>& SpecialEntries() {
  // The scripts rely on MadeEntry to set P. The socket's name stays in the folder after python3
  // exits, since closing a socket does not unlink it.
  static const std::vector<SpecialEntry> entries = {
      {"a folder", "mkdir \"$P\"", FileError::kIsFolder, FileError::kIsFolder, "it is a folder",
       "it is a folder"},
      {"a FIFO", "mkfifo \"$P\"", FileError::kIsPipe, FileError::kIsPipe,
       "it is a named pipe (FIFO)", "it is a named pipe (FIFO)"},
      {"a socket",
       "python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \"$P\"",
       FileError::kIsSocket, FileError::kNotRegularFile, "it is a socket",
       "it is not a regular file"},
      // The system's /dev/null, copied, which only root may do.
      {"a device", "mknod \"$P\" c 1 3", FileError::kIsDevice, FileError::kIsDevice,
       "it is a device", "it is a device"},
      {"a link to nothing", "ln -s nowhere \"$P\"", FileError::kIsDanglingLink,
       FileError::kIsDanglingLink, "it is a symbolic link to a file that does not exist",
       "it is a symbolic link to a file that does not exist"},
      {"a link to a folder", "ln -s . \"$P\"", FileError::kIsFolder, FileError::kIsFolder,
       "it is a folder", "it is a folder"},
  };
  return entries;
}

bool ListedOnWindows(const SpecialEntry& entry) {
  return !(UnderWine() && entry.error == FileError::kIsDanglingLink);
}

MadeEntry::MadeEntry(const SpecialEntry& entry, std::string path) : path_(std::move(path)) {
  // ShellPath has already quoted the path, so it can be assigned to P as it is.
  const std::optional<ShellResult> made =
      RunUnixShell("P=" + ShellPath(path_) + "; " + entry.script);
  if (!made) {
    why_not_ = "no Unix side to make it with";
  } else if (made->status != 0) {
    // Set even when the script failed without a word: an empty text still counts as a reason.
    why_not_ = made->output;
  }
}

MadeEntry::~MadeEntry() {
  // An entry that was not made is left alone, as something else may have been at the path before.
  // For a link, rm removes the link and not its target.
  if (!why_not_) RunUnixShell("rm -rf " + ShellPath(path_));
}

#ifdef _WIN32

ReadOnlyFile::ReadOnlyFile(std::string path) : path_(std::move(path)) {
  EXPECT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
}
ReadOnlyFile::~ReadOnlyFile() { SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

LockedFile::LockedFile(std::string path) : path_(std::move(path)) {
  // Share mode 0 refuses other opens while this handle lives; the call itself fails if the file is
  // already open elsewhere in a conflicting way.
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  works_ = h != INVALID_HANDLE_VALUE;
  handle_ = works_ ? h : nullptr;
}
LockedFile::~LockedFile() {
  if (works_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool CreateLongFile(const std::string& path, unsigned long long length) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  // Moving the pointer past the end does not lengthen the file; SetEndOfFile does.
  const bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  return CloseHandle(h) && ok;
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

std::string EndedProcessId() { return "3"; }

// Wine starts a Unix program as it is, but gives no exit code for it, so
// the script leaves its output and its status in files that are waited for.
std::optional<ShellResult> RunUnixShell(const std::string& script) {
  if (!UnderWine()) return std::nullopt;
  TempFolder folder;
  const std::string output = ShellPath(folder.Path("output"));
  const std::string status_file = folder.Path("status");
  const std::string status = ShellPath(status_file);
  // The status is written under another name and renamed, so that a
  // half-written one is never read.
  const std::string outer = "sh -c " + ShellQuote(script) + " >" + output + " 2>&1; echo $? >" +
                            status + ".part; mv " + status + ".part " + status;
  // Wine splits the command line into the Unix program's arguments by the
  // Windows rules.
  std::string line = "/bin/sh -c " + QuotedArgument(outer);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The program is named separately, so the command line only supplies its arguments, starting
  // with argv[0]. Z: is Wine's usual drive for the Unix root.
  if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // 600 rounds of 50 ms give the script about 30 seconds; after that the result is the same as
  // without a Unix side.
  for (int i = 0; i < 600; ++i) {
    // The file opens only after the rename, which follows the script's end, so the output is
    // complete by then.
    if (std::ifstream in{status_file}) {
      ShellResult result;
      in >> result.status;
      std::ifstream out_file(folder.Path("output"), std::ios::binary);
      result.output.assign(std::istreambuf_iterator<char>(out_file),
                           std::istreambuf_iterator<char>());
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

#else

ReadOnlyFile::ReadOnlyFile(std::string path) : path_(std::move(path)) {
  // Root is not bound by these permission bits and can still write the file.
  EXPECT_EQ(::chmod(path_.c_str(), 0444), 0);
}
ReadOnlyFile::~ReadOnlyFile() { ::chmod(path_.c_str(), 0644); }

namespace {
bool SetImmutable(const std::string& path, bool on) {
  // Opened for reading only, because an immutable file cannot be opened for writing and the flag
  // could then not be cleared.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}
}  // namespace

LockedFile::LockedFile(std::string path) : path_(std::move(path)) {
  works_ = SetImmutable(path_, true);
}
LockedFile::~LockedFile() {
  // The flag belongs to the file and outlasts the process; while it is set, not even root can
  // delete the file.
  if (works_) SetImmutable(path_, false);
}

bool CreateLongFile(const std::string& path, unsigned long long length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  return ::close(fd) == 0 && ok;
}

bool UnderWine() { return false; }

std::string EndedProcessId() {
  std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
  long pid_max = 0;
  pid_max_file >> pid_max;
  EXPECT_GT(pid_max, 0) << "/proc/sys/kernel/pid_max cannot be read";
  // Linux gives out ids below pid_max, so with 32768 there the result "32769" is out of reach.
  return pid_max > 0 ? std::to_string(pid_max + 1) : std::string();
}

std::optional<ShellResult> RunUnixShell(const std::string& script) {
  // The parentheses make the redirection cover the whole script; without them "a; b" would send
  // only b's errors into the pipe.
  FILE* pipe = ::popen(("(" + script + ") 2>&1").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  ShellResult result;
  char buffer[4096];
  // Read to the end before pclose, so that a script with much output is not stuck on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  // pclose gives a wait status, not an exit code: "exit 3" becomes 3, while a shell ended by a
  // signal, or a failed pclose, becomes -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#endif

}  // namespace card_ferry::testing

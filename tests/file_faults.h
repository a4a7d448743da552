// Real files in the states that make reading or writing them fail, and
// entries that are not regular files: the faults that tests cause on the
// platform's own file system rather than inject.
#ifndef TESTS_FILE_FAULTS_H_
#define TESTS_FILE_FAULTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace card_ferry::testing {

// Marks a file read-only for as long as the object lives.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

 private:
  std::string path_;
};

// Holds a file open the way another program might: on Windows without any
// sharing, so that reads and replaces of it fail; on Linux, where share
// modes do not exist, by making it immutable (chattr +i) instead.
// Works() is false where the platform or the file system cannot do it.
class LockedFile {
 public:
  explicit LockedFile(std::string path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool Works() const { return works_; }

 private:
  std::string path_;
  bool works_ = false;
  void* handle_ = nullptr;
};

// Creates a file of the given length without writing its bytes (a sparse
// file where the file system allows).
bool CreateLongFile(const std::string& path, unsigned long long length);

// A target whose path is as long as the system allows, or one shorter: in
// folders of up to 200 characters made under base, for MAX_PATH of the ANSI
// functions with the name the programs propose, for PATH_MAX on Linux with
// a short one. Empty when the folders cannot be made.
struct TargetAtThePathLimit {
  std::string folder;
  std::string name;
  std::string path;
};
// With a name given, the target has that name instead.
std::optional<TargetAtThePathLimit> MakeTargetAtThePathLimit(const std::string& base,
                                                             const std::string& name = {});

// True in a Windows build that runs under Wine.
bool UnderWine();

// A process id that no process has, written as the names of temporaries
// write it, for a leftover of a process that has ended: on Windows "3" in
// hex (process ids are multiples of four), on Linux one above the largest
// id the system gives. Empty, with a test failure, when that cannot be read.
std::string EndedProcessId();

// The Unix side of the machine: natively the system itself, under Wine the
// Linux that Wine runs on, whose programs Wine starts as they are. There a
// test makes what Win32 cannot (a FIFO, a symbolic link) and sees what
// Win32 hides (permission bits, owners, links). None on real Windows.
struct ShellResult {
  int status = -1;
  std::string output;  // standard output and error together
};
std::optional<ShellResult> RunUnixShell(const std::string& script);
// Runs the script there: true when it succeeded; false with a test failure
// that shows its output when it failed, and false alone without a Unix side.
bool UnixShell(const std::string& script);

// A path as the Unix shell takes it: the Unix name of a Wine path, quoted.
std::string ShellPath(const std::string& path);

// One argument of a Windows command line, quoted so that the C runtime's
// parser, and Wine's for a Unix program, gives it back as it is: in double
// quotes, with backslashes literal except in front of a quote.
template <typename Char>
std::basic_string<Char> QuotedArgument(const std::basic_string<Char>& arg) {
  std::basic_string<Char> quoted(1, Char('"'));
  std::size_t backslashes = 0;
  for (Char c : arg) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    quoted.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, Char('\\'));
  quoted += Char('"');
  return quoted;
}

// What the Unix side sees at path, without following a link: "regular
// file", "directory", "fifo", "socket", "character special file",
// "symbolic link", or "missing"; then the permission bits in octal and the
// owner and group ids. Empty where there is no Unix side.
std::string UnixEntry(const std::string& path);

// Entries that are not regular files, made for real on the Unix side, and
// what refusing to write over each of them says. Wine opens no socket, so
// there it is merely some entry that is no file.
struct SpecialEntry {
  const char* name;
  const char* script;  // makes the entry at "$P"
  FileError error;
  FileError error_under_wine;
  const char* reason;  // cardferry's words for the error
  const char* reason_under_wine;
};
const std::vector<SpecialEntry>& SpecialEntries();

// Whether the Windows build sees the entry in a listing of its folder:
// under Wine, a link to nothing is listed as no entry at all.
bool ListedOnWindows(const SpecialEntry& entry);

// Makes the entry at path, and removes it again on the Unix side when the
// object goes: under Wine the C++ library cannot remove what is no Windows
// file (it loops on a FIFO, and on a link to its own folder).
class MadeEntry {
 public:
  MadeEntry(const SpecialEntry& entry, std::string path);
  ~MadeEntry();
  MadeEntry(const MadeEntry&) = delete;
  MadeEntry& operator=(const MadeEntry&) = delete;

  // Nothing when it was made, else why it could not be: no Unix side, no
  // python3 for a socket, no root for a device node.
  const std::optional<std::string>& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::optional<std::string> why_not_;
};

}  // namespace card_ferry::testing

#endif  // TESTS_FILE_FAULTS_H_

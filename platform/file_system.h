// The few file-system operations that the Convert command and cardferry
// need, behind one small interface. The platform's implementation (Win32 or
// POSIX, chosen at build time) is SystemFileSystem(); tests put an in-memory
// or a fault-injecting one in its place.
#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/status.h"

namespace card_ferry {

// What a name leads to, links followed to their end.
enum class EntryKind {
  kMissing,
  kRegularFile,
  kFolder,
  kPipe,
  kSocket,
  kDevice,
  kDanglingLink,  // a symbolic link whose file does not exist
  kOther,
};

// Which file an entry is, whatever name it is reached by: device and inode
// on POSIX, volume serial number and file index on Windows.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.file == b.file;
  }
  friend bool operator<(const FileId& a, const FileId& b) {
    return a.volume != b.volume ? a.volume < b.volume : a.file < b.file;
  }
};

// Why an entry of this kind cannot be read or written as a card file.
FileError ErrorForKind(EntryKind kind);

struct EntryInfo {
  EntryKind kind = EntryKind::kMissing;
  // For a regular file only: whether it is marked read-only, which file it
  // is, and the path it is written at. That path is the name itself, or for
  // a symbolic link the file that the link leads to, so that a write
  // replaces that file in its own folder and the link stays.
  bool read_only = false;
  FileId id;
  std::string file_path;
};

// What publishing a new file does when its name is taken.
enum class IfExists {
  kReplace,  // put the new file in the old one's place
  kFail,     // leave the name as it is and fail with FileError::kExists
};

// A last look right before a new file is put in place: success lets the
// publish go on; a failure ends it with that Status, the target untouched.
using BeforePublish = std::function<Status()>;

// A new file being written beside its target. It has no name yet, or one of
// the platform's temporary names, until Publish puts it at the target.
class WritableFile {
 public:
  // Removes the file unless it was published or discarded, so that not
  // even an exception can leave it behind.
  virtual ~WritableFile() = default;
  // Writes all n bytes; a short write is a failure.
  virtual Status Write(const std::uint8_t* data, std::size_t n) = 0;
  // Puts the written bytes on the disk (FlushFileBuffers, fsync).
  virtual Status Flush() = 0;
  // Ends the writing; a failing close may mean lost data. A file without a
  // name may keep its handle until Publish or Discard, which need it.
  virtual Status Close() = 0;
  // Puts the closed file at its target's name in one step, and makes that
  // step durable. On failure the target's name is as it was.
  virtual Status Publish(IfExists if_exists) = 0;
  // Publish, with before called right before the step that puts the file in
  // place: a platform that tries that step more than once (Windows, while
  // another program briefly holds a file) calls it before each try, so that
  // nothing the look would have seen can come between it and the step.
  // This default looks once, then publishes.
  virtual Status PublishAfter(IfExists if_exists, const BeforePublish& before) {
    if (before) {
      if (Status status = before(); !status.ok()) return status;
    }
    return Publish(if_exists);
  }
  // Removes the unpublished file.
  virtual Status Discard() = 0;
};

// The exclusive right to change one file: held from before the file is read
// until its new content is published, so that two edits of one file never
// interleave. Only the edits of this program take it; other programs (an
// emulator) may still write the file meanwhile, which ConfirmUnchanged
// catches. Released when the owner goes, and by the system when the process
// ends however it ends.
class FileLock {
 public:
  FileLock() = default;
  virtual ~FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // The file that was at the path when the lock was taken.
  virtual FileId file() const = 0;
  // Lets go, right before the locked file is replaced, of what would keep
  // this process from replacing it: on Windows under Wine, the handle of the
  // file that holds the part of the lock that Linux programs see (Wine does
  // not replace a file that any handle holds open). The lock between this
  // program's own runs stays until the owner goes. Nothing elsewhere.
  virtual void BeforeReplace() {}
};

// The byte of a card file that the edit lock locks as a record lock, far
// beyond any card's end, so that the Linux build (an open file description's
// lock, fcntl(F_OFD_SETLK)) and the Windows build under Wine (LockFileEx,
// which Wine keeps as a record lock of the Linux file) keep each other out
// of one card.
inline constexpr std::uint64_t kEditLockByte = std::uint64_t{1} << 62;

// Another process that holds a file open, as FileSystem::FindOpeners tells it.
struct FileOpener {
  std::string program;  // its name, as the system shows it ("duckstation-qt")
  long process_id = 0;
};

// A watch on one file from the moment it is set: whether anything wrote the
// file since, whatever name the file has by then (also none, once a new file
// has been put in its place).
class ChangeWatch {
 public:
  ChangeWatch() = default;
  virtual ~ChangeWatch() = default;
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  // True when the file's bytes or length were written since the watch was
  // set, or since the last call that said so.
  virtual bool Written() = 0;
  // Waits until nothing has written the file for quiet_ms, or at most
  // give_up_ms; true when it came to rest.
  virtual bool WaitUntilQuiet(std::uint32_t quiet_ms, std::uint32_t give_up_ms) = 0;
  // Reads the watched file as it is now, up to max_bytes.
  virtual Status ReadNow(std::size_t max_bytes, Bytes* bytes) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The length of the named file, or nothing when it cannot be determined.
  virtual std::optional<std::uint64_t> FileLength(const std::string& path) = 0;

  // Reads the whole named regular file into *bytes with spare_capacity extra
  // bytes reserved behind it. On failure *bytes is untouched and the Status
  // says why: no such file, a folder, a pipe or a device, no access, too
  // large to be held in memory, fewer bytes than its length.
  virtual Status ReadWholeFile(const std::string& path, std::size_t spare_capacity,
                               Bytes* bytes) = 0;

  // What the name leads to, without changing anything. A missing name is
  // success with EntryKind::kMissing; a failure means it could not be told.
  virtual Status Inspect(const std::string& path, EntryInfo* info) = 0;

  // Creates a new, empty file in the folder of file_path, to take its place.
  // When file_path is an existing file, the new one takes on what can be
  // kept of it: permission bits, and owner and group where the process may
  // set them (POSIX), or its attributes (Windows). Leftover temporaries of
  // processes that have ended are removed from the folder first.
  virtual Status CreateFileBeside(const std::string& file_path,
                                  std::unique_ptr<WritableFile>* file) = 0;

  // Reads the first max_bytes bytes of the named regular file (all of it
  // when it is shorter) into *bytes, and its whole length into *length, so
  // that what follows the part a caller looks at is never held in memory.
  // Fails as ReadWholeFile does; *bytes and *length are then untouched.
  // This default reads the whole file; the platforms' read only the start.
  virtual Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                               std::uint64_t* length);

  // Takes the edit lock of the existing regular file at path (through a
  // symbolic link, of the file it leads to), without waiting: kLocked when
  // another holder has it, also one in this process; kNotFound when there is
  // no file, which has nothing to lock. A file that a safe write replaces
  // while the lock is taken is followed: the lock is of the file that the
  // path names once it is held. This default refuses every lock (kOther), so
  // that a file system that cannot lock never lets an edit go unguarded.
  virtual Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock);

  // Makes a new, empty folder at path, inside a folder that exists, and
  // makes its name durable as a publish does, so that a file published in
  // it survives a crash with its folder. kExists when the name is taken, by
  // a folder or by anything else; kFolderNotFound when the folder it goes
  // in does not exist. This default refuses (kOther), so that a file system
  // that cannot make folders says so.
  virtual Status CreateFolder(const std::string& path);
  // The processes that hold the existing file at path open, other than this
  // one and other cardferry runs (which take the edit lock before they
  // read, and a waiting one opens the file for a moment): on Linux from
  // /proc, as far as this user may look there (every process for root);
  // none elsewhere, and none in this default.
  virtual Status FindOpeners(const std::string& path, std::vector<FileOpener>* openers);

  // Sets a watch on the existing file at path (through a symbolic link, on
  // the file it leads to). *watch stays null where the platform has none:
  // Linux watches with inotify; this default does not.
  virtual Status WatchForChanges(const std::string& path, std::unique_ptr<ChangeWatch>* watch);
};

// Makes the system file system's LockForEdit work, for programs that edit
// files in place (cardferry), once at their start; without it LockForEdit
// refuses. The four programs edit no file in place and so do without the
// lock's code. On POSIX the lock is always there and this does nothing.
void EnableEditLocks();

// The platform's file system. It lives for the whole program.
FileSystem& SystemFileSystem();

// Makes an interrupt remove the temporary file of a write in progress, then
// end the process as the interrupt would have: SIGINT, SIGTERM and SIGHUP on
// POSIX; Ctrl-C, Ctrl-Break and closing the console on Windows. For console
// programs, once at their start.
void RemoveTemporaryOnInterrupt();

// Writes bytes to path so that path holds either its old content or exactly
// those bytes, never anything else: the bytes go to a new file in the same
// folder, are flushed, and that file is then published at path in one step.
// Only a regular file is ever replaced: a folder, pipe, socket, device or
// dangling link at path is refused, and so is a read-only file. A symbolic
// link to a file is written through: the file is replaced, the link stays.
// With IfExists::kFail an existing path is refused as well, also when it
// appears while the bytes are written. On failure nothing is left behind,
// path is untouched, and the Status says why.
// A caller that has just inspected path itself gives what Inspect said of
// it as inspected, and it is not asked again.
// before_publish, when given, is called right before the new file is put
// in place (WritableFile::PublishAfter); its failure ends the write with
// that Status, nothing left behind.
Status WriteFileSafely(FileSystem& fs, const std::string& path, const Bytes& bytes,
                       IfExists if_exists = IfExists::kReplace,
                       const EntryInfo* inspected = nullptr,
                       const BeforePublish& before_publish = {});

// How long LockForEditWaiting waits for another holder to finish.
struct LockWait {
  // After this, on_notice is called, once: for saying that the run waits.
  std::uint32_t notice_after_ms = 1000;
  // After this, the wait ends with kLocked. An edit of a card takes well
  // under a second; half a minute covers a slow disk or network share.
  std::uint32_t give_up_after_ms = 30000;
  std::function<void()> on_notice;
};

// LockForEdit, tried again while the lock is held elsewhere, until it is
// free or wait.give_up_after_ms have passed. Any other failure ends the wait
// at once.
Status LockForEditWaiting(FileSystem& fs, const std::string& path, const LockWait& wait,
                          std::unique_ptr<FileLock>* lock);

// For right before a new content is published over a file that was read:
// success when path still names the file read_id is (Inspect's id) and it
// still holds exactly read_bytes; kChangedMeanwhile when it was replaced,
// removed or written in place since; another failure when it cannot be told.
Status ConfirmUnchanged(FileSystem& fs, const std::string& path, const FileId& read_id,
                        const Bytes& read_bytes);

// A clock that only goes forward, in milliseconds from some fixed moment,
// and a pause of this thread; for the waits above.
std::uint64_t MonotonicMilliseconds();
void PauseMilliseconds(std::uint32_t ms);

}  // namespace card_ferry

#endif  // PLATFORM_FILE_SYSTEM_H_

// The few file-system operations that the Convert command and cardferry
// need, behind one small interface. The platform's implementation (Win32 or
// POSIX, chosen at build time) is SystemFileSystem(); tests put an in-memory
// or a fault-injecting one in its place.
#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
  // Removes the unpublished file.
  virtual Status Discard() = 0;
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
};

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
Status WriteFileSafely(FileSystem& fs, const std::string& path, const Bytes& bytes,
                       IfExists if_exists = IfExists::kReplace,
                       const EntryInfo* inspected = nullptr);

}  // namespace card_ferry

#endif  // PLATFORM_FILE_SYSTEM_H_

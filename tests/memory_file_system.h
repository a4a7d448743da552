// A file system in memory for tests, with a crash model: every step of a
// read or a write is recorded, the world can stop after any step as a crash
// or a power cut would stop it, and any kind of step can be made to fail
// with a chosen Status.
#ifndef TESTS_MEMORY_FILE_SYSTEM_H_
#define TESTS_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace card_ferry::testing {

enum class Step { kRead, kInspect, kCreate, kWrite, kFlush, kClose, kPublish, kRemove, kLock };
const char* StepName(Step step);

class MemoryFileSystem final : public FileSystem {
 public:
  using Files = std::map<std::string, Bytes>;

  // A file whose bytes are on the disk already.
  void AddFile(const std::string& path, const Bytes& bytes, bool read_only = false);
  // An entry that is not a regular file: a folder, a pipe, a device...
  void AddEntry(const std::string& path, EntryKind kind);
  // A symbolic link to another path of this file system.
  void AddLink(const std::string& path, const std::string& target);

  // After this many more steps the world stops: every later call fails
  // with kIoError and changes nothing, as if the machine had gone down.
  void StopAfter(std::size_t steps);
  // Makes every step of this kind fail with status, or only those about
  // path (the file read or inspected, or the target a new file is for).
  void FailAt(Step step, Status status, std::string path = {});

  // The steps so far, as "create a.mcr" and so on.
  const std::vector<std::string>& steps() const { return steps_; }
  // The most bytes that any one read gave so far.
  std::size_t largest_read() const { return largest_read_; }
  std::size_t step_count() const { return steps_.size(); }

  // The regular files now, by path, with the bytes a reader would see.
  Files Now() const;
  // The files as a crash at this moment leaves them: every name that was
  // made durable, with the bytes last flushed to it.
  Files AfterCrash() const;
  // The names that new files have before they are published.
  static bool IsTemporary(const std::string& path);

  std::optional<std::uint64_t> FileLength(const std::string& path) override;
  Status ReadWholeFile(const std::string& path, std::size_t spare_capacity, Bytes* image) override;
  Status Inspect(const std::string& path, EntryInfo* info) override;
  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override;
  // A read of the start is a read step, as a whole read is.
  Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                       std::uint64_t* length) override;
  // One lock per file, as the platforms keep it; a lock step. Another
  // process's lock is a fault: FailAt(Step::kLock, Status(FileError::kLocked)).
  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override;

  // Changes the bytes of a file where they are, as an emulator writes a
  // card: the same file, with new content.
  void WriteInPlace(const std::string& path, const Bytes& bytes);

 private:
  class File;
  friend class File;
  class Lock;
  struct Inode {
    Bytes bytes;    // as written
    Bytes durable;  // as last flushed
    bool read_only = false;
    bool locked = false;
    std::uint64_t number = 0;
  };
  struct Fault {
    Step step;
    Status status;
    std::string path;
  };

  // Records the step, and gives the Status it fails with, if it does.
  Status Take(Step step, const std::string& path);
  std::string Resolve(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Inode>> names_;
  std::map<std::string, EntryKind> entries_;
  std::map<std::string, std::string> links_;
  std::vector<std::string> steps_;
  std::vector<Fault> faults_;
  std::optional<std::size_t> stop_at_;
  std::uint64_t next_inode_ = 1;
  int next_temp_ = 0;
  std::size_t largest_read_ = 0;
};

}  // namespace card_ferry::testing

#endif  // TESTS_MEMORY_FILE_SYSTEM_H_

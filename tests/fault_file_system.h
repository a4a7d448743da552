// The file system in memory (platform/memory_file_system.h) with faults, as
// LevelDB's fault-injecting Env wraps its in-memory one: every step of a
// read or a write is recorded and then handed on, the world can stop after
// any step as a crash or a power cut would stop it, and any kind of step
// can be made to fail with a chosen Status.
#ifndef TESTS_FAULT_FILE_SYSTEM_H_
#define TESTS_FAULT_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"

namespace card_ferry::testing {

enum class Step {
  kRead,
  kInspect,
  kCreate,
  kWrite,
  kFlush,
  kClose,
  kPublish,
  kRemove,
  kLock,
  kMakeFolder,
};
const char* StepName(Step step);

class FaultFileSystem final : public FileSystem {
 public:
  using Files = MemoryFileSystem::Files;

  // The files underneath, set up and looked at without any step.
  MemoryFileSystem& memory() { return memory_; }
  const MemoryFileSystem& memory() const { return memory_; }
  void AddFile(const std::string& path, const Bytes& bytes, bool read_only = false) {
    memory_.AddFile(path, bytes, read_only);
  }
  void AddEntry(const std::string& path, EntryKind kind) { memory_.AddEntry(path, kind); }
  void AddLink(const std::string& path, const std::string& target) {
    memory_.AddLink(path, target);
  }
  void WriteInPlace(const std::string& path, const Bytes& bytes) {
    memory_.WriteInPlace(path, bytes);
  }
  Files Now() const { return memory_.Now(); }
  Files AfterCrash() const { return memory_.AfterCrash(); }
  static bool IsTemporary(const std::string& path) { return MemoryFileSystem::IsTemporary(path); }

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

  std::optional<std::uint64_t> FileLength(const std::string& path) override {
    return memory_.FileLength(path);
  }
  Status ReadWholeFile(const std::string& path, std::size_t spare_capacity, Bytes* image) override;
  Status Inspect(const std::string& path, EntryInfo* info) override;
  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override;
  // A read of the start is a read step, as a whole read is.
  Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                       std::uint64_t* length) override;
  // A lock step. Another process's lock is a fault:
  // FailAt(Step::kLock, Status(FileError::kLocked)).
  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  // A folder made is a step of its own.
  Status CreateFolder(const std::string& path) override;

 private:
  class File;
  struct Fault {
    Step step;
    Status status;
    std::string path;
  };

  // Records the step, and gives the Status it fails with, if it does.
  Status Take(Step step, const std::string& path);

  MemoryFileSystem memory_;
  std::vector<std::string> steps_;
  std::vector<Fault> faults_;
  std::optional<std::size_t> stop_at_;
  std::size_t largest_read_ = 0;
};

}  // namespace card_ferry::testing

#endif  // TESTS_FAULT_FILE_SYSTEM_H_

#include "tests/fault_file_system.h"

#include <algorithm>
#include <utility>

namespace card_ferry::testing {

const char* StepName(Step step) {
  switch (step) {
    case Step::kRead:
      return "read";
    case Step::kInspect:
      return "inspect";
    case Step::kCreate:
      return "create";
    case Step::kWrite:
      return "write";
    case Step::kFlush:
      return "flush";
    case Step::kClose:
      return "close";
    case Step::kPublish:
      return "publish";
    case Step::kRemove:
      return "remove";
    case Step::kLock:
      return "lock";
    case Step::kMakeFolder:
      return "make folder";
  }
  return "?";
}

// A new file whose every step is taken first.
class FaultFileSystem::File final : public WritableFile {
 public:
  File(FaultFileSystem& fs, std::unique_ptr<WritableFile> file, std::string target_path)
      : fs_(fs), file_(std::move(file)), target_path_(std::move(target_path)) {}
  ~File() override {
    if (!done_) (void)Discard();
  }

  Status Write(const std::uint8_t* data, std::size_t n) override {
    if (Status status = fs_.Take(Step::kWrite, target_path_); !status.ok()) return status;
    return file_->Write(data, n);
  }
  Status Flush() override {
    if (Status status = fs_.Take(Step::kFlush, target_path_); !status.ok()) return status;
    return file_->Flush();
  }
  Status Close() override {
    if (Status status = fs_.Take(Step::kClose, target_path_); !status.ok()) return status;
    return file_->Close();
  }
  Status Publish(IfExists if_exists) override {
    if (Status status = fs_.Take(Step::kPublish, target_path_); !status.ok()) return status;
    const Status status = file_->Publish(if_exists);
    done_ = status.ok();
    return status;
  }
  Status Discard() override {
    done_ = true;
    if (Status status = fs_.Take(Step::kRemove, target_path_); !status.ok()) return status;
    return file_->Discard();
  }

 private:
  FaultFileSystem& fs_;
  std::unique_ptr<WritableFile> file_;
  std::string target_path_;
  bool done_ = false;
};

void FaultFileSystem::StopAfter(std::size_t steps) { stop_at_ = steps_.size() + steps; }

void FaultFileSystem::FailAt(Step step, Status status, std::string path) {
  faults_.push_back({step, status, std::move(path)});
}

Status FaultFileSystem::Take(Step step, const std::string& path) {
  if (stop_at_ && steps_.size() >= *stop_at_) return Status(FileError::kIoError);
  steps_.push_back(std::string(StepName(step)) + " " + path);
  for (const Fault& fault : faults_) {
    if (fault.step == step && (fault.path.empty() || fault.path == path)) return fault.status;
  }
  return Status();
}

Status FaultFileSystem::ReadWholeFile(const std::string& path, std::size_t spare_capacity,
                                      Bytes* image) {
  if (Status status = Take(Step::kRead, path); !status.ok()) return status;
  const Status status = memory_.ReadWholeFile(path, spare_capacity, image);
  if (status.ok()) largest_read_ = std::max(largest_read_, image->size());
  return status;
}

Status FaultFileSystem::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo();
  if (Status status = Take(Step::kInspect, path); !status.ok()) return status;
  return memory_.Inspect(path, info);
}

Status FaultFileSystem::CreateFileBeside(const std::string& file_path,
                                         std::unique_ptr<WritableFile>* file) {
  if (Status status = Take(Step::kCreate, file_path); !status.ok()) return status;
  std::unique_ptr<WritableFile> created;
  if (Status status = memory_.CreateFileBeside(file_path, &created); !status.ok()) return status;
  *file = std::make_unique<File>(*this, std::move(created), file_path);
  return Status();
}

Status FaultFileSystem::ReadFileStart(const std::string& path, std::size_t max_bytes,
                                      Bytes* bytes, std::uint64_t* length) {
  if (Status status = Take(Step::kRead, path); !status.ok()) return status;
  const Status status = memory_.ReadFileStart(path, max_bytes, bytes, length);
  if (status.ok()) largest_read_ = std::max(largest_read_, bytes->size());
  return status;
}

Status FaultFileSystem::LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) {
  if (Status status = Take(Step::kLock, path); !status.ok()) return status;
  return memory_.LockForEdit(path, lock);
}

Status FaultFileSystem::CreateFolder(const std::string& path) {
  if (Status status = Take(Step::kMakeFolder, path); !status.ok()) return status;
  return memory_.CreateFolder(path);
}

}  // namespace card_ferry::testing

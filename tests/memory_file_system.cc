#include "tests/memory_file_system.h"

#include <algorithm>

#include <utility>

namespace card_ferry::testing {
namespace {

constexpr char kTempPrefix[] = "~new-";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
  }
  return "?";
}

// A new file: an inode under a temporary name until it is published.
class MemoryFileSystem::File final : public WritableFile {
 public:
  File(MemoryFileSystem& fs, std::shared_ptr<Inode> inode, std::string temp_path,
       std::string target_path)
      : fs_(fs),
        inode_(std::move(inode)),
        temp_path_(std::move(temp_path)),
        target_path_(std::move(target_path)) {}
  ~File() override {
    if (!done_) (void)Discard();
  }

  Status Write(const std::uint8_t* data, std::size_t n) override {
    if (Status status = fs_.Take(Step::kWrite, target_path_); !status.ok()) return status;
    inode_->bytes.insert(inode_->bytes.end(), data, data + n);
    return Status();
  }
  Status Flush() override {
    if (Status status = fs_.Take(Step::kFlush, target_path_); !status.ok()) return status;
    inode_->durable = inode_->bytes;
    return Status();
  }
  Status Close() override { return fs_.Take(Step::kClose, target_path_); }
  Status Publish(IfExists if_exists) override {
    if (Status status = fs_.Take(Step::kPublish, target_path_); !status.ok()) return status;
    const bool taken = fs_.names_.count(target_path_) > 0 || fs_.entries_.count(target_path_) > 0 ||
                       fs_.links_.count(target_path_) > 0;
    if (taken && if_exists == IfExists::kFail) return Status(FileError::kExists);
    // A rename: one step, and durable, as the platforms make it.
    fs_.names_.erase(temp_path_);
    fs_.entries_.erase(target_path_);
    fs_.links_.erase(target_path_);
    fs_.names_[target_path_] = inode_;
    done_ = true;
    return Status();
  }
  Status Discard() override {
    done_ = true;
    if (Status status = fs_.Take(Step::kRemove, target_path_); !status.ok()) return status;
    fs_.names_.erase(temp_path_);
    return Status();
  }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<Inode> inode_;
  std::string temp_path_;
  std::string target_path_;
  bool done_ = false;
};

class MemoryFileSystem::Lock final : public FileLock {
 public:
  explicit Lock(std::shared_ptr<Inode> inode) : inode_(std::move(inode)) { inode_->locked = true; }
  ~Lock() override { inode_->locked = false; }
  FileId file() const override { return {1, inode_->number}; }

 private:
  std::shared_ptr<Inode> inode_;
};

void MemoryFileSystem::AddFile(const std::string& path, const Bytes& bytes, bool read_only) {
  auto inode = std::make_shared<Inode>();
  inode->bytes = inode->durable = bytes;
  inode->read_only = read_only;
  inode->number = next_inode_++;
  names_[path] = std::move(inode);
}

void MemoryFileSystem::AddEntry(const std::string& path, EntryKind kind) { entries_[path] = kind; }

void MemoryFileSystem::AddLink(const std::string& path, const std::string& target) {
  links_[path] = target;
}

void MemoryFileSystem::StopAfter(std::size_t steps) { stop_at_ = steps_.size() + steps; }

void MemoryFileSystem::FailAt(Step step, Status status, std::string path) {
  faults_.push_back({step, status, std::move(path)});
}

MemoryFileSystem::Files MemoryFileSystem::Now() const {
  Files files;
  for (const auto& [path, inode] : names_) files[path] = inode->bytes;
  return files;
}

MemoryFileSystem::Files MemoryFileSystem::AfterCrash() const {
  Files files;
  for (const auto& [path, inode] : names_) files[path] = inode->durable;
  return files;
}

bool MemoryFileSystem::IsTemporary(const std::string& path) {
  return NameOf(path).rfind(kTempPrefix, 0) == 0;
}

Status MemoryFileSystem::Take(Step step, const std::string& path) {
  if (stop_at_ && steps_.size() >= *stop_at_) return Status(FileError::kIoError);
  steps_.push_back(std::string(StepName(step)) + " " + path);
  for (const Fault& fault : faults_) {
    if (fault.step == step && (fault.path.empty() || fault.path == path)) return fault.status;
  }
  return Status();
}

std::string MemoryFileSystem::Resolve(const std::string& path) const {
  const auto link = links_.find(path);
  return link == links_.end() ? path : link->second;
}

std::optional<std::uint64_t> MemoryFileSystem::FileLength(const std::string& path) {
  const auto found = names_.find(Resolve(path));
  if (found == names_.end()) return std::nullopt;
  return found->second->bytes.size();
}

Status MemoryFileSystem::ReadWholeFile(const std::string& path, std::size_t spare_capacity,
                                       Bytes* image) {
  if (Status status = Take(Step::kRead, path); !status.ok()) return status;
  const std::string file_path = Resolve(path);
  if (const auto entry = entries_.find(file_path); entry != entries_.end()) {
    return Status(ErrorForKind(entry->second));
  }
  const auto found = names_.find(file_path);
  if (found == names_.end()) return Status(FileError::kNotFound);
  const Bytes& bytes = found->second->bytes;
  image->reserve(bytes.size() + spare_capacity);
  image->assign(bytes.begin(), bytes.end());
  largest_read_ = std::max(largest_read_, bytes.size());
  return Status();
}

Status MemoryFileSystem::Inspect(const std::string& path, EntryInfo* info) {
  *info = EntryInfo();
  if (Status status = Take(Step::kInspect, path); !status.ok()) return status;
  const std::string file_path = Resolve(path);
  if (const auto entry = entries_.find(file_path); entry != entries_.end()) {
    info->kind = entry->second;
    return Status();
  }
  const auto found = names_.find(file_path);
  if (found == names_.end()) {
    if (file_path != path) info->kind = EntryKind::kDanglingLink;
    return Status();
  }
  info->kind = EntryKind::kRegularFile;
  info->read_only = found->second->read_only;
  info->id = {1, found->second->number};
  info->file_path = file_path;
  return Status();
}

Status MemoryFileSystem::CreateFileBeside(const std::string& file_path,
                                          std::unique_ptr<WritableFile>* file) {
  if (Status status = Take(Step::kCreate, file_path); !status.ok()) return status;
  const std::string temp_path = FolderOf(file_path) + kTempPrefix + std::to_string(next_temp_++);
  auto inode = std::make_shared<Inode>();
  inode->number = next_inode_++;
  names_[temp_path] = inode;
  *file = std::make_unique<File>(*this, std::move(inode), temp_path, file_path);
  return Status();
}

Status MemoryFileSystem::ReadFileStart(const std::string& path, std::size_t max_bytes,
                                       Bytes* bytes, std::uint64_t* length) {
  if (Status status = Take(Step::kRead, path); !status.ok()) return status;
  const std::string file_path = Resolve(path);
  if (const auto entry = entries_.find(file_path); entry != entries_.end()) {
    return Status(ErrorForKind(entry->second));
  }
  const auto found = names_.find(file_path);
  if (found == names_.end()) return Status(FileError::kNotFound);
  const Bytes& whole = found->second->bytes;
  bytes->assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                   whole.size() < max_bytes ? whole.size() : max_bytes));
  *length = whole.size();
  largest_read_ = std::max(largest_read_, bytes->size());
  return Status();
}

Status MemoryFileSystem::LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) {
  if (Status status = Take(Step::kLock, path); !status.ok()) return status;
  const std::string file_path = Resolve(path);
  if (const auto entry = entries_.find(file_path); entry != entries_.end()) {
    return Status(ErrorForKind(entry->second));
  }
  const auto found = names_.find(file_path);
  if (found == names_.end()) return Status(FileError::kNotFound);
  if (found->second->locked) return Status(FileError::kLocked);
  *lock = std::make_unique<Lock>(found->second);
  return Status();
}

void MemoryFileSystem::WriteInPlace(const std::string& path, const Bytes& bytes) {
  const std::shared_ptr<Inode>& inode = names_.at(Resolve(path));
  inode->bytes = inode->durable = bytes;
}

}  // namespace card_ferry::testing

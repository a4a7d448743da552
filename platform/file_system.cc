#include "platform/file_system.h"

#include <utility>

namespace card_ferry {

FileError ErrorForKind(EntryKind kind) {
  switch (kind) {
    case EntryKind::kMissing:
      return FileError::kNotFound;
    case EntryKind::kFolder:
      return FileError::kIsFolder;
    case EntryKind::kPipe:
      return FileError::kIsPipe;
    case EntryKind::kSocket:
      return FileError::kIsSocket;
    case EntryKind::kDevice:
      return FileError::kIsDevice;
    case EntryKind::kDanglingLink:
      return FileError::kIsDanglingLink;
    case EntryKind::kRegularFile:
    case EntryKind::kOther:
      break;
  }
  return FileError::kNotRegularFile;
}

Status FileSystem::ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                                 std::uint64_t* length) {
  Bytes whole;
  if (Status status = ReadWholeFile(path, 0, &whole); !status.ok()) return status;
  *length = whole.size();
  if (whole.size() > max_bytes) whole.resize(max_bytes);
  *bytes = std::move(whole);
  return Status();
}

Status FileSystem::LockForEdit(const std::string& /*path*/, std::unique_ptr<FileLock>* /*lock*/) {
  return Status(FileError::kOther);
}

Status FileSystem::CreateFolder(const std::string& /*path*/) { return Status(FileError::kOther); }
Status FileSystem::FindOpeners(const std::string& /*path*/, std::vector<FileOpener>* openers) {
  openers->clear();
  return Status();
}

Status FileSystem::WatchForChanges(const std::string& /*path*/,
                                   std::unique_ptr<ChangeWatch>* watch) {
  watch->reset();
  return Status();
}

Status LockForEditWaiting(FileSystem& fs, const std::string& path, const LockWait& wait,
                          std::unique_ptr<FileLock>* lock) {
  const std::uint64_t start = MonotonicMilliseconds();
  bool noticed = false;
  std::uint32_t pause_ms = 5;
  for (;;) {
    const Status status = fs.LockForEdit(path, lock);
    if (status.error() != FileError::kLocked) return status;
    const std::uint64_t waited = MonotonicMilliseconds() - start;
    if (!noticed && waited >= wait.notice_after_ms) {
      noticed = true;
      if (wait.on_notice) wait.on_notice();
    }
    if (waited >= wait.give_up_after_ms) return status;
    // Soon at first, as most edits are short; then every 100 ms at most.
    const std::uint64_t left = wait.give_up_after_ms - waited;
    PauseMilliseconds(static_cast<std::uint32_t>(left < pause_ms ? left : pause_ms));
    if (pause_ms < 100) pause_ms *= 2;
  }
}

Status ConfirmUnchanged(FileSystem& fs, const std::string& path, const FileId& read_id,
                        const Bytes& read_bytes) {
  EntryInfo now;
  if (Status status = fs.Inspect(path, &now); !status.ok()) return status;
  if (now.kind != EntryKind::kRegularFile || !(now.id == read_id)) {
    return Status(FileError::kChangedMeanwhile);
  }
  Bytes bytes;
  if (Status status = fs.ReadWholeFile(path, 0, &bytes); !status.ok()) {
    // Gone between the two looks: changed as well.
    return status.error() == FileError::kNotFound ? Status(FileError::kChangedMeanwhile) : status;
  }
  return bytes == read_bytes ? Status() : Status(FileError::kChangedMeanwhile);
}

Status WriteFileSafely(FileSystem& fs, const std::string& path, const Bytes& bytes,
                       IfExists if_exists, const EntryInfo* inspected,
                       const BeforePublish& before_publish) {
  EntryInfo target;
  if (inspected) {
    target = *inspected;
  } else if (Status status = fs.Inspect(path, &target); !status.ok()) {
    return status;
  }
  // An early, friendly refusal; the publish below refuses once more in the
  // same step as it writes the name, where no other writer can come between.
  if (target.kind == EntryKind::kRegularFile) {
    if (if_exists == IfExists::kFail) return Status(FileError::kExists);
    // Not every platform refuses this itself: a rename replaces a read-only
    // file on POSIX (for whoever may write the folder) and under Wine.
    if (target.read_only) return Status(FileError::kReadOnlyFile);
  } else if (target.kind != EntryKind::kMissing) {
    return Status(ErrorForKind(target.kind));
  }
  const std::string& file_path = target.kind == EntryKind::kMissing ? path : target.file_path;

  std::unique_ptr<WritableFile> file;
  if (Status status = fs.CreateFileBeside(file_path, &file); !status.ok()) return status;
  Status status = file->Write(bytes.data(), bytes.size());
  if (status.ok()) status = file->Flush();
  const Status closed = file->Close();  // closed even after a failed write
  if (status.ok()) status = closed;
  if (status.ok()) status = file->PublishAfter(if_exists, before_publish);
  if (!status.ok()) {
    // The first failure is the one to report. Should the removal fail too,
    // the leftover has the platform's temporary name, which a write into
    // this folder removes once this process has ended.
    (void)file->Discard();
  }
  return status;
}

}  // namespace card_ferry

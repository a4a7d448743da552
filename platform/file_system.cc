#include "platform/file_system.h"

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

Status WriteFileSafely(FileSystem& fs, const std::string& path, const Bytes& bytes,
                       IfExists if_exists, const EntryInfo* inspected) {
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
  if (status.ok()) status = file->Publish(if_exists);
  if (!status.ok()) {
    // The first failure is the one to report. Should the removal fail too,
    // the leftover has the platform's temporary name, which a write into
    // this folder removes once this process has ended.
    (void)file->Discard();
  }
  return status;
}

}  // namespace card_ferry

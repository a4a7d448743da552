// Why a file-system operation failed: one of the few kinds of failure that a
// person can act on, with the platform's own error code kept beside it. Only
// cardferry puts a Status into words; the four programs show their fixed
// messages whatever the kind.
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

namespace card_ferry {

enum class FileError {
  kNone,
  kNotFound,            // no file of that name
  kFolderNotFound,      // the folder to write into does not exist
  kIsFolder,            // the name is a folder (or a link to one)
  kIsPipe,              // ... a named pipe (FIFO)
  kIsSocket,            // ... a socket
  kIsDevice,            // ... a device
  kIsDanglingLink,      // ... a symbolic link to nothing
  kNotRegularFile,      // ... some other entry that is not a file
  kExists,              // the name is taken and was not to be replaced
  kReadOnlyFile,        // the file is marked read-only
  kPermissionDenied,    // the system refuses access
  kReadOnlyFileSystem,  // the volume is mounted or protected read-only
  kDiskFull,            // no space left (or the quota is used up)
  kNameTooLong,         // the name or the path is too long
  kInvalidName,         // the name is not one this file system takes
  kInUse,               // another program holds the file (sharing or lock)
  kLinkLoop,            // the symbolic links on the path form a loop
  kTooLarge,            // the file cannot be held in memory
  kShortRead,           // the file gave fewer bytes than its length
  kIoError,             // the device reported an error
  kLocked,              // another cardferry holds the file's edit lock
  kChangedMeanwhile,    // the file is no longer the one that was read
  kOther,               // anything else; platform_code() tells
};

// The outcome of a file-system operation, as a value: LevelDB's Status in
// miniature. A default Status is success.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // platform_code: errno on POSIX, GetLastError() on Windows; 0 when the
  // failure was found by the program itself rather than reported by the system.
  explicit Status(FileError error, long platform_code = 0)
      : error_(error), platform_code_(platform_code) {}

  bool ok() const { return error_ == FileError::kNone; }
  FileError error() const { return error_; }
  long platform_code() const { return platform_code_; }

 private:
  FileError error_ = FileError::kNone;
  long platform_code_ = 0;
};

}  // namespace card_ferry

#endif  // PLATFORM_STATUS_H_

// POSIX file system: paths as the bytes given. A new file is made and
// published through a descriptor of its target's folder, so that only the
// target's own path has to fit the system's limit on path length. Where the
// file system can (Linux, most local file systems) the new file has no name
// at all while it is written, so that a process killed meanwhile leaves
// nothing behind.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "platform/read_exactly.h"
#include "platform/temporary_name.h"
#include "platform/unique_handle.h"

namespace card_ferry {
namespace {

Status ErrnoStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Status(FileError::kNotFound, error);
    case EACCES:
    case EPERM:
      return Status(FileError::kPermissionDenied, error);
    case EROFS:
      return Status(FileError::kReadOnlyFileSystem, error);
    case ENOSPC:
    case EDQUOT:
      return Status(FileError::kDiskFull, error);
    case ENAMETOOLONG:
      return Status(FileError::kNameTooLong, error);
    case EISDIR:
      return Status(FileError::kIsFolder, error);
    case ELOOP:
      return Status(FileError::kLinkLoop, error);
    case EEXIST:
      return Status(FileError::kExists, error);
    case ETXTBSY:
    case EBUSY:
      return Status(FileError::kInUse, error);
    case EIO:
      return Status(FileError::kIoError, error);
    default:
      return Status(FileError::kOther, error);
  }
}

Status LastErrno() { return ErrnoStatus(errno); }

EntryKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISFIFO(st.st_mode)) return EntryKind::kPipe;
  if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::kDevice;
  return EntryKind::kOther;
}

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The folder part and the name part of a path; "." for a bare name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string TempName(pid_t pid, int attempt) {
  return TemporaryName(kPosixTemporaryName, static_cast<std::uint32_t>(pid), attempt);
}

bool ProcessHasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries in the folder whose process has ended: a killed
// process cannot remove its own.
void RemoveStaleTemporaries(int folder_fd) {
  const int listing_fd = ::dup(folder_fd);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const auto pid = static_cast<pid_t>(TemporaryNameProcess(kPosixTemporaryName, entry->d_name));
    struct stat st;
    if (pid > 0 && pid != self && ProcessHasEnded(pid) &&
        ::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      // Passed over when it fails: the leftover is in nobody's way.
      ::unlinkat(folder_fd, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// The temporary that a write has under a name, for the interrupt handler,
// which may use nothing but this and async-signal-safe calls. One write at
// a time is covered; a leftover of any other is removed by a later write.
struct PendingTemporary {
  std::atomic<bool> active{false};
  int folder_fd = -1;
  char name[64] = {};
};
PendingTemporary pending_temporary;
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

void SetPending(int folder_fd, const std::string& name) {
  if (name.size() >= sizeof pending_temporary.name) return;
  pending_temporary.active = false;
  std::memcpy(pending_temporary.name, name.c_str(), name.size() + 1);
  pending_temporary.folder_fd = folder_fd;
  pending_temporary.active = true;
}

void ClearPending() { pending_temporary.active = false; }

// The interrupts after which no temporary may stay.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the interrupts back while a named temporary is made and recorded, so
// that none can come between the two and leave the file behind; one that
// comes meanwhile is delivered when they are let through again.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal_number : kInterrupts) sigaddset(&interrupts, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &before_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};

extern "C" void RemovePendingAndEnd(int signal_number) {
  if (pending_temporary.active) {
    ::unlinkat(pending_temporary.folder_fd, pending_temporary.name, 0);
  }
  // The handler was installed with SA_RESETHAND, so the signal, raised
  // again, ends the process as it would have without the handler.
  ::raise(signal_number);
}

// Whether new files can start without a name: Linux's O_TMPFILE, published
// by linking /proc/self/fd/N, which needs /proc.
bool CanMakeAnonymousFiles() {
#ifdef O_TMPFILE
  static const bool proc_mounted = ::access("/proc/self/fd", X_OK) == 0;
  return proc_mounted;
#else
  return false;
#endif
}

class PosixWritableFile final : public WritableFile {
 public:
  // temp_name empty: the file has no name yet.
  PosixWritableFile(UniqueFd folder, std::string target_name, UniqueFd fd, std::string temp_name)
      : folder_(std::move(folder)),
        target_name_(std::move(target_name)),
        fd_(std::move(fd)),
        temp_name_(std::move(temp_name)) {
    if (!temp_name_.empty()) SetPending(folder_.get(), temp_name_);
  }
  ~PosixWritableFile() override {
    if (!done_) (void)Discard();
  }

  int descriptor() const { return fd_.get(); }

  Status Write(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      const ssize_t written = ::write(fd_.get(), data, n);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return LastErrno();
      if (written == 0) return Status(FileError::kDiskFull);
      data += written;
      n -= static_cast<std::size_t>(written);
    }
    return Status();
  }

  Status Flush() override { return ::fsync(fd_.get()) == 0 ? Status() : LastErrno(); }

  Status Close() override {
    // A file without a name needs its descriptor to be published.
    if (temp_name_.empty()) return Status();
    return fd_.reset() ? Status() : LastErrno();
  }

  Status Publish(IfExists if_exists) override { return PublishAfter(if_exists, {}); }

  // The look comes as close to the rename as it can: a file without a name
  // gets its temporary one first.
  Status PublishAfter(IfExists if_exists, const BeforePublish& before) override {
    Status status =
        temp_name_.empty() ? PublishAnonymous(if_exists, before) : PublishNamed(if_exists, before);
    if (!status.ok()) return status;
    done_ = true;
    ClearPending();
    // The data was flushed before; this makes the new name durable. Should
    // it fail, the name is in place all the same and the system writes it
    // out in its own time, so the write is not reported as failed.
    ::fsync(folder_.get());
    const bool closed = fd_.reset();
    return closed ? Status() : LastErrno();
  }

  Status Discard() override {
    done_ = true;
    Status status;
    if (!temp_name_.empty() && ::unlinkat(folder_.get(), temp_name_.c_str(), 0) != 0) {
      status = LastErrno();
    }
    ClearPending();
    fd_.reset();  // a file without a name goes with its last descriptor
    return status;
  }

 private:
  Status PublishNamed(IfExists if_exists, const BeforePublish& before) {
    if (before) {
      if (Status status = before(); !status.ok()) return status;
    }
    const char* from = temp_name_.c_str();
    const char* to = target_name_.c_str();
    if (if_exists == IfExists::kReplace) {
      return ::renameat(folder_.get(), from, folder_.get(), to) == 0 ? Status() : LastErrno();
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder_.get(), from, folder_.get(), to, RENAME_NOREPLACE) == 0) {
      return Status();
    }
    if (errno != EINVAL && errno != ENOSYS) return LastErrno();
#endif
    // Where the file system has no such rename: a hard link fails just as
    // well when the name is taken, and the temporary name then goes.
    if (::linkat(folder_.get(), from, folder_.get(), to, 0) != 0) return LastErrno();
    ::unlinkat(folder_.get(), from, 0);  // the file is published either way
    temp_name_.clear();
    return Status();
  }

  Status PublishAnonymous(IfExists if_exists, const BeforePublish& before) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (if_exists == IfExists::kFail) {
      if (before) {
        if (Status status = before(); !status.ok()) return status;
      }
      // Linking fails when the name is taken: the file is never seen under
      // any other name.
      return ::linkat(AT_FDCWD, self.c_str(), folder_.get(), target_name_.c_str(),
                      AT_SYMLINK_FOLLOW) == 0
                 ? Status()
                 : LastErrno();
    }
    // A link cannot replace a name, so the file gets a temporary name for
    // the moment between the link and the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(::getpid(), attempt);
      SetPending(folder_.get(), name);
      if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_name_ = std::move(name);
        return PublishNamed(if_exists, before);
      }
      ClearPending();
      if (errno != EEXIST) return LastErrno();
    }
    return Status(FileError::kExists);
  }

  UniqueFd folder_;
  std::string target_name_;
  UniqueFd fd_;
  std::string temp_name_;
  bool done_ = false;
};

// Gives the new file what can be kept of the file it replaces. The owner
// and group can only be set by root, the group also by a member of it; the
// permission bits go last, because a change of owner clears set-id bits.
Status KeepAttributes(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Passed over when refused: an ordinary user cannot give a file away.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM && errno != ENOTSUP &&
      errno != EOPNOTSUPP) {
    // EPERM and ENOTSUP come from file systems without permission bits of
    // their own (FAT), where every file has the same bits anyway.
    return LastErrno();
  }
  return Status();
}

// An flock() lock on a descriptor of the file itself. flock() rather than
// fcntl() locks: those belong to the process and go with any close() of
// the file in it, such as the one that ends a read of the card; flock()
// belongs to the open file, and stays until this descriptor closes. The
// descriptor is not inherited by programs started meanwhile (O_CLOEXEC).
//
// On Linux the lock also holds kEditLockByte of the file as an open file
// description's record lock (F_OFD_SETLK, which belongs to the open file
// as flock() does): Wine keeps a Windows program's LockFileEx as a record
// lock of the Linux file, so that the Windows build of cardferry under Wine,
// which locks that byte too, and this one keep each other out. A write lock
// needs a descriptor open for writing; where the file may not be opened so
// (read-only to this user), the record lock is left out, and such a file
// cannot be replaced as a card by this user anyway unless its folder allows.
class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(UniqueFd fd, UniqueFd record_fd, FileId id)
      : fd_(std::move(fd)), record_fd_(std::move(record_fd)), id_(id) {}
  FileId file() const override { return id_; }

 private:
  UniqueFd fd_;         // closing it releases the lock
  UniqueFd record_fd_;  // closing it releases the record lock, when there is one
  FileId id_;
};

// Takes the record lock of kEditLockByte on the locked file (opened again,
// for writing, through /proc so that it is the very same file). kLocked
// when another holds it; success with no descriptor where the file cannot
// be opened for writing, or the system has no such locks.
Status TakeRecordLock(int locked_fd, const struct stat& locked, UniqueFd* record_fd) {
#if defined(__linux__) && defined(F_OFD_SETLK)
  const std::string self = "/proc/self/fd/" + std::to_string(locked_fd);
  UniqueFd fd(::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return Status();  // read-only to this user, or no /proc
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || st.st_dev != locked.st_dev || st.st_ino != locked.st_ino) {
    return Status();
  }
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kEditLockByte);
  range.l_len = 1;
  int result;
  do {
    result = ::fcntl(fd.get(), F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == EAGAIN || errno == EACCES) return Status(FileError::kLocked, errno);
    return Status();  // a file system without record locks: flock() alone
  }
  *record_fd = std::move(fd);
#else
  (void)locked_fd;
  (void)locked;
  (void)record_fd;
#endif
  return Status();
}

// A regular file opened for reading, or why not; looked at before it is
// opened, because opening a device or a pipe can block or have effects.
Status OpenRegularFile(const std::string& path, UniqueFd* fd, struct stat* st) {
  if (path.empty()) return Status(FileError::kNotFound);
  if (::stat(path.c_str(), st) != 0) return LastErrno();
  if (!S_ISREG(st->st_mode)) return Status(ErrorForKind(KindOf(*st)));
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (opened.get() < 0) return LastErrno();
  if (::fstat(opened.get(), st) != 0) return LastErrno();
  if (!S_ISREG(st->st_mode)) return Status(ErrorForKind(KindOf(*st)));  // swapped meanwhile
  *fd = std::move(opened);
  return Status();
}

Status ReadFromStart(int fd, std::uint64_t n, std::size_t spare_capacity, Bytes* bytes) {
  auto read_some = [fd](std::uint8_t* buffer, std::size_t count, std::size_t* got) {
    ssize_t read;
    do {
      read = ::read(fd, buffer, count);
    } while (read < 0 && errno == EINTR);
    if (read < 0) return LastErrno();
    *got = static_cast<std::size_t>(read);
    return Status();
  };
  return ReadExactly(n, spare_capacity, read_some, bytes);
}

// The folder that path is in, opened, and the name of path in it: what a
// new file or folder is made through.
Status OpenFolderOf(const std::string& path, UniqueFd* folder, std::string* name) {
  auto [folder_path, last] = SplitPath(path);
  if (last.empty()) return Status(FileError::kInvalidName);
  folder->reset(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder->get() < 0) {
    const Status status = LastErrno();
    return status.error() == FileError::kNotFound
               ? Status(FileError::kFolderNotFound, status.platform_code())
               : status;
  }
  *name = std::move(last);
  return Status();
}

#ifdef __linux__

// The name a process goes by, as ps shows it (/proc/PID/comm); empty when
// it cannot be read.
std::string ProcessName(const std::string& pid) {
  std::string name;
  if (FILE* comm = std::fopen(("/proc/" + pid + "/comm").c_str(), "re")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, comm) != nullptr) name = buffer;
    std::fclose(comm);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

// cardferry itself, the Windows build under Wine, and Wine's server, which
// holds the files of every Windows program under Wine open for them (each
// program holds them too, and is found by its own name).
bool IsCardFerryOrWine(const std::string& name) {
  return name == "cardferry" || name == "cardferry.exe" || name.rfind("wineserver", 0) == 0;
}

// Whether any descriptor of the process whose /proc folder is pid_folder
// is of the file (device and inode).
bool HoldsOpen(int proc_fd, const std::string& pid, const struct stat& file) {
  const std::string fds = pid + "/fd";
  const int fd_folder = ::openat(proc_fd, fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_folder < 0) return false;  // gone, or another user's
  DIR* listing = ::fdopendir(fd_folder);
  if (listing == nullptr) {
    ::close(fd_folder);
    return false;
  }
  bool holds = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    // stat() follows the link to the open file without opening it, so a
    // pipe or a device is never touched.
    struct stat st;
    if (::fstatat(fd_folder, entry->d_name, &st, 0) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      holds = true;
      break;
    }
  }
  ::closedir(listing);
  return holds;
}

// A watch with inotify on one file, and a descriptor of it, so that the
// file can be read as it is even once another has taken its name.
class InotifyWatch final : public ChangeWatch {
 public:
  InotifyWatch(UniqueFd inotify, UniqueFd file)
      : inotify_(std::move(inotify)), file_(std::move(file)) {}

  bool Written() override {
    Drain();
    return std::exchange(written_, false);
  }

  bool WaitUntilQuiet(std::uint32_t quiet_ms, std::uint32_t give_up_ms) override {
    const std::uint64_t start = MonotonicMilliseconds();
    for (;;) {
      struct pollfd ready = {inotify_.get(), POLLIN, 0};
      const int result = ::poll(&ready, 1, static_cast<int>(quiet_ms));
      if (result == 0) return true;
      if (result < 0 && errno != EINTR) return false;
      Drain();
      if (MonotonicMilliseconds() - start >= give_up_ms) return false;
    }
  }

  Status ReadNow(std::size_t max_bytes, Bytes* bytes) override {
    struct stat st;
    if (::fstat(file_.get(), &st) != 0) return LastErrno();
    const auto length = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t offset = 0;
    auto read_some = [this, &offset](std::uint8_t* buffer, std::size_t count, std::size_t* got) {
      ssize_t read;
      do {
        read = ::pread(file_.get(), buffer, count, static_cast<off_t>(offset));
      } while (read < 0 && errno == EINTR);
      if (read < 0) return LastErrno();
      *got = static_cast<std::size_t>(read);
      offset += *got;
      return Status();
    };
    return ReadExactly(length < max_bytes ? length : max_bytes, 0, read_some, bytes);
  }

 private:
  void Drain() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n <= 0) return;  // nothing more (EAGAIN), or the watch is gone
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->mask & IN_MODIFY) written_ = true;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }

  UniqueFd inotify_;
  UniqueFd file_;
  bool written_ = false;
};

#endif  // __linux__

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(bool anonymous_temporaries, std::function<void()> before_lock = {})
      : anonymous_temporaries_(anonymous_temporaries), before_lock_(std::move(before_lock)) {}

  std::optional<std::uint64_t> FileLength(const std::string& path) override {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
  }

  Status ReadWholeFile(const std::string& path, std::size_t spare_capacity, Bytes* bytes) override {
    UniqueFd fd;
    struct stat st;
    if (Status status = OpenRegularFile(path, &fd, &st); !status.ok()) return status;
    return ReadFromStart(fd.get(), static_cast<std::uint64_t>(st.st_size), spare_capacity, bytes);
  }

  Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                       std::uint64_t* length) override {
    UniqueFd fd;
    struct stat st;
    if (Status status = OpenRegularFile(path, &fd, &st); !status.ok()) return status;
    const auto whole = static_cast<std::uint64_t>(st.st_size);
    if (Status status = ReadFromStart(fd.get(), whole < max_bytes ? whole : max_bytes, 0, bytes);
        !status.ok()) {
      return status;
    }
    *length = whole;
    return Status();
  }

  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    // A safe write replaces the file by a new one: a lock taken on the old
    // one after that is of a file that no longer counts, and is taken again
    // on the file that the path names now.
    for (int attempt = 0; attempt < 100; ++attempt) {
      UniqueFd fd;
      struct stat locked;
      if (Status status = OpenRegularFile(path, &fd, &locked); !status.ok()) return status;
      if (before_lock_) before_lock_();
      int result;
      do {
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
      } while (result != 0 && errno == EINTR);
      if (result != 0) {
        return errno == EWOULDBLOCK ? Status(FileError::kLocked, errno) : LastErrno();
      }
      // A rename replaces the name in one step, so the path never lacks a
      // file meanwhile: one that is missing now was removed.
      struct stat now;
      if (::stat(path.c_str(), &now) != 0) return LastErrno();
      if (now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
        UniqueFd record_fd;
        if (Status status = TakeRecordLock(fd.get(), locked, &record_fd); !status.ok()) {
          return status;  // the flock() goes with fd
        }
        *lock = std::make_unique<PosixFileLock>(std::move(fd), std::move(record_fd), IdOf(locked));
        return Status();
      }
    }
    return Status(FileError::kLocked);  // replaced again and again: someone is busy with it
  }

#ifdef __linux__
  Status FindOpeners(const std::string& path, std::vector<FileOpener>* openers) override {
    openers->clear();
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return LastErrno();
    UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get() < 0) return Status();  // no /proc: nothing can be told
    const int listing_fd = ::dup(proc.get());
    DIR* listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
    if (listing == nullptr) {
      if (listing_fd >= 0) ::close(listing_fd);
      return Status();
    }
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(listing)) {
      const std::string pid = entry->d_name;
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
        continue;
      }
      if (!HoldsOpen(proc.get(), pid, file)) continue;
      const std::string name = ProcessName(pid);
      if (IsCardFerryOrWine(name)) continue;
      openers->push_back({name, std::stol(pid)});
    }
    ::closedir(listing);
    return Status();
  }

  Status WatchForChanges(const std::string& path, std::unique_ptr<ChangeWatch>* watch) override {
    watch->reset();
    UniqueFd fd;
    struct stat st;
    if (Status status = OpenRegularFile(path, &fd, &st); !status.ok()) return status;
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify.get() < 0) return Status();  // no inotify here (or none left): no watch
    // The watch is set through the descriptor, on the very file it opened.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::inotify_add_watch(inotify.get(), self.c_str(), IN_MODIFY) < 0) return Status();
    *watch = std::make_unique<InotifyWatch>(std::move(inotify), std::move(fd));
    return Status();
  }
#endif

  Status Inspect(const std::string& path, EntryInfo* info) override {
    *info = EntryInfo();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? Status() : LastErrno();
    }
    info->file_path = path;
    if (S_ISLNK(st.st_mode)) {
      if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return LastErrno();
        info->kind = EntryKind::kDanglingLink;
        return Status();
      }
      if (S_ISREG(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return LastErrno();
        info->file_path = resolved;
        ::free(resolved);
      }
    }
    info->kind = KindOf(st);
    if (info->kind == EntryKind::kRegularFile) {
      info->read_only = (st.st_mode & 0222) == 0;
      info->id = IdOf(st);
    }
    return Status();
  }

  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override {
    UniqueFd folder;
    std::string name;
    if (Status status = OpenFolderOf(file_path, &folder, &name); !status.ok()) return status;
    RemoveStaleTemporaries(folder.get());

    struct stat old;
    const bool replacing =
        ::fstatat(folder.get(), name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    // The new file is never more open than the old one while it is written;
    // a new target gets the usual bits under the umask.
    const mode_t mode = replacing ? (old.st_mode & 0777) : 0666;

    const InterruptsHeld held;
    UniqueFd fd;
    std::string temp_name;
#ifdef O_TMPFILE
    if (anonymous_temporaries_ && CanMakeAnonymousFiles()) {
      fd.reset(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    }
#endif
    // Without anonymous files (or where this file system has none): a new
    // name that tells which process made it.
    for (int attempt = 0; fd.get() < 0 && attempt < 100; ++attempt) {
      temp_name = TempName(::getpid(), attempt);
      fd.reset(::openat(folder.get(), temp_name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fd.get() < 0 && errno != EEXIST) return LastErrno();
    }
    if (fd.get() < 0) return Status(FileError::kExists);

    auto new_file =
        std::make_unique<PosixWritableFile>(std::move(folder), name, std::move(fd), temp_name);
    if (replacing) {
      if (Status status = KeepAttributes(new_file->descriptor(), old); !status.ok()) return status;
    }
    *file = std::move(new_file);
    return Status();
  }

  Status CreateFolder(const std::string& path) override {
    UniqueFd folder;
    std::string name;
    if (Status status = OpenFolderOf(path, &folder, &name); !status.ok()) return status;
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0) return LastErrno();
    // As a publish: should this fail, the folder is there all the same.
    ::fsync(folder.get());
    return Status();
  }

 private:
  bool anonymous_temporaries_;
  std::function<void()> before_lock_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system(/*anonymous_temporaries=*/true);
  return file_system;
}

std::unique_ptr<FileSystem> NewPosixFileSystem(PosixTemporaries temporaries,
                                               std::function<void()> before_lock) {
  return std::make_unique<PosixFileSystem>(temporaries == PosixTemporaries::kAnonymousWherePossible,
                                           std::move(before_lock));
}

std::uint64_t MonotonicMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void PauseMilliseconds(std::uint32_t ms) {
  struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void EnableEditLocks() {}

void RemoveTemporaryOnInterrupt() {
  for (int signal_number : kInterrupts) {
    struct sigaction current;
    // A signal that the process was started to ignore (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace card_ferry

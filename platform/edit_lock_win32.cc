// The edit lock on Windows, for cardferry (EnableEditLocks): a named mutex
// for each file.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/unique_handle.h"
#include "platform/win32_status.h"

namespace card_ferry {
namespace {

// The edit locks that this process holds, by name: a mutex is taken again
// by the thread that holds it, and a second edit in this process must wait
// as another process's would.
std::vector<std::wstring>& LocksHeldHere() {
  static std::vector<std::wstring> held;
  return held;
}

// An edit lock: a named mutex, for the name of the file rather than the
// file itself. A lock on the file (LockFileEx) would need a handle of it
// held open, and Windows (with the classic rename) and Wine refuse to
// replace a file that any handle holds open, even one that shares
// everything: the edit could not publish its own result. The system
// releases a mutex whose owner ends (it is then "abandoned"), so a killed
// process holds nothing.
//
// Under Wine the lock also holds kEditLockByte of the file with LockFileEx,
// which Wine keeps as a record lock of the Linux file: the Linux build of
// cardferry locks that byte too (file_system_posix.cc), and so the two
// builds keep each other out. That needs a handle of the file, which is let
// go right before the file is replaced (BeforeReplace), for Wine replaces
// no file that a handle holds open; from then until the new file is in
// place, a run of the Linux build may take the lock of the file that is
// being replaced, and finds it replaced when it comes to write.
class Win32FileLock final : public FileLock {
 public:
  Win32FileLock(UniqueKernelHandle mutex, std::wstring name)
      : mutex_(std::move(mutex)), name_(std::move(name)) {
    LocksHeldHere().push_back(name_);
  }
  ~Win32FileLock() override {
    record_.reset();
    ReleaseMutex(mutex_.get());
    std::vector<std::wstring>& held = LocksHeldHere();
    held.erase(std::find(held.begin(), held.end(), name_));
  }
  FileId file() const override { return id_; }
  void BeforeReplace() override { record_.reset(); }
  void set_file(FileId id) { id_ = id; }
  void set_record_lock(UniqueFileHandle record) { record_ = std::move(record); }

 private:
  UniqueKernelHandle mutex_;
  std::wstring name_;
  FileId id_;
  UniqueFileHandle record_;  // closing it releases the record lock
};

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The record lock of kEditLockByte on the file that the path names, through
// a handle that shares everything, so that readers and writers go on as
// before. kLocked when another holds it (the Linux build, or under a race
// another Windows one); the file is opened again when it was replaced
// between the open and the lock. None, and success, for a file that cannot
// be opened so.
Status TakeRecordLock(FileSystem& fs, const std::string& path, UniqueFileHandle* record,
                      FileId* id) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
      // Held by another program without sharing, or not to be read by this
      // user: then no edit reads or replaces it, which says why; the mutex
      // is the lock.
      const DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return Status();
      return Win32Status(error);
    }
    OVERLAPPED range = {};
    range.Offset = static_cast<DWORD>(kEditLockByte & 0xFFFFFFFFu);
    range.OffsetHigh = static_cast<DWORD>(kEditLockByte >> 32);
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &range)) {
      const DWORD error = GetLastError();
      return error == ERROR_LOCK_VIOLATION ? Status(FileError::kLocked, static_cast<long>(error))
                                           : Win32Status(error);
    }
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(file.get(), &data)) return Win32Status(GetLastError());
    const FileId locked = {data.dwVolumeSerialNumber,
                           (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    EntryInfo info;
    if (Status status = fs.Inspect(path, &info); !status.ok()) return status;
    if (info.kind != EntryKind::kRegularFile) return Status(ErrorForKind(info.kind));
    if (info.id == locked) {
      *record = std::move(file);
      *id = locked;
      return Status();
    }
  }
  return Status(FileError::kLocked);  // replaced again and again: someone is busy with it
}

// The name of the edit lock of an opened file: from its full path as the
// system resolves it (links followed), in upper case as names compare, so
// that every name of one file gives one lock. The path is hashed: a mutex's
// name is limited in length, and takes no backslash. Global, so that edits
// from other sessions (another user, a service) count as well.
std::wstring EditLockName(HANDLE file, const std::string& path) {
  std::wstring full;
  DWORD n = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n > 0) {
    full.resize(n);
    n = GetFinalPathNameByHandleW(file, full.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    full.resize(n < full.size() ? n : 0);
  }
  if (full.empty()) {
    char buffer[MAX_PATH];
    const DWORD got = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    const std::string ansi = got > 0 && got < sizeof buffer ? std::string(buffer, got) : path;
    full.resize(ansi.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                         full.data(), static_cast<int>(full.size()));
    full.resize(wide > 0 ? static_cast<std::size_t>(wide) : 0);
  }
  if (!full.empty()) {
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, full.data(), static_cast<int>(full.size()),
                 full.data(), static_cast<int>(full.size()));
  }
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : full) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  std::wstring name = L"Global\\cardferry-edit-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
  return name;
}

Status LockWithMutex(FileSystem& fs, const std::string& path, std::unique_ptr<FileLock>* lock) {
  EntryInfo info;
  if (Status status = fs.Inspect(path, &info); !status.ok()) return status;
  if (info.kind != EntryKind::kRegularFile) return Status(ErrorForKind(info.kind));
  std::wstring name;
  {
    UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return Win32Status(GetLastError());
    name = EditLockName(file.get(), path);
  }
  const std::vector<std::wstring>& held = LocksHeldHere();
  if (std::find(held.begin(), held.end(), name) != held.end()) {
    return Status(FileError::kLocked);
  }
  UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) {
    // Another user's lock of the same name, which this one may not open.
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? Status(FileError::kLocked, static_cast<long>(error))
                                        : Win32Status(error);
  }
  const DWORD waited = WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_TIMEOUT) return Status(FileError::kLocked);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return Win32Status(GetLastError());
  // The file the path names now that the lock is held: a safe write may
  // have replaced the one looked at above.
  auto taken = std::make_unique<Win32FileLock>(std::move(mutex), std::move(name));
  UniqueFileHandle record;
  FileId id;
  if (UnderWine()) {
    if (Status status = TakeRecordLock(fs, path, &record, &id); !status.ok()) return status;
  }
  if (record) {
    taken->set_record_lock(std::move(record));
    taken->set_file(id);
  } else {
    if (Status status = fs.Inspect(path, &info); !status.ok()) return status;
    if (info.kind != EntryKind::kRegularFile) return Status(ErrorForKind(info.kind));
    taken->set_file(info.id);
  }
  *lock = std::move(taken);
  return Status();
}

// Whether another process holds the edit lock of the file: its mutex exists
// and cannot be had at once. Had, it is let go again straight away.
bool HeldElsewhere(const std::string& path) {
  std::wstring name;
  {
    UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    name = EditLockName(file.get(), path);
  }
  const std::vector<std::wstring>& held = LocksHeldHere();
  if (std::find(held.begin(), held.end(), name) != held.end()) return false;
  UniqueKernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  if (!mutex) return false;
  const DWORD waited = WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    ReleaseMutex(mutex.get());
    return false;
  }
  return waited == WAIT_TIMEOUT;
}

}  // namespace

void EnableEditLocks() {
  edit_lock = LockWithMutex;
  edit_lock_held_elsewhere = HeldElsewhere;
}

}  // namespace card_ferry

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
class Win32FileLock final : public FileLock {
 public:
  Win32FileLock(UniqueKernelHandle mutex, std::wstring name)
      : mutex_(std::move(mutex)), name_(std::move(name)) {
    LocksHeldHere().push_back(name_);
  }
  ~Win32FileLock() override {
    ReleaseMutex(mutex_.get());
    std::vector<std::wstring>& held = LocksHeldHere();
    held.erase(std::find(held.begin(), held.end(), name_));
  }
  FileId file() const override { return id_; }
  void set_file(FileId id) { id_ = id; }

 private:
  UniqueKernelHandle mutex_;
  std::wstring name_;
  FileId id_;
};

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
  if (Status status = fs.Inspect(path, &info); !status.ok()) return status;
  if (info.kind != EntryKind::kRegularFile) return Status(ErrorForKind(info.kind));
  taken->set_file(info.id);
  *lock = std::move(taken);
  return Status();
}

}  // namespace

void EnableEditLocks() { edit_lock = LockWithMutex; }

}  // namespace card_ferry

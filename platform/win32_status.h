// The Win32 side of the platform layer, shared by its files: a system error
// code as a Status, and the edit lock that EnableEditLocks plugs into the
// file system.
#ifndef PLATFORM_WIN32_STATUS_H_
#define PLATFORM_WIN32_STATUS_H_

#include <windows.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace card_ferry {

// GetLastError()'s code as the kind of failure a person can act on.
Status Win32Status(DWORD error);

// The file system's LockForEdit, once EnableEditLocks has set it.
using EditLockFunction = Status (*)(FileSystem& fs, const std::string& path,
                                    std::unique_ptr<FileLock>* lock);
extern EditLockFunction edit_lock;

// Whether another process holds the edit lock of the file at path, once
// EnableEditLocks has set it: for a reader that finds the file held, to
// say that it is another cardferry.
using EditLockHeldFunction = bool (*)(const std::string& path);
extern EditLockHeldFunction edit_lock_held_elsewhere;

}  // namespace card_ferry

#endif  // PLATFORM_WIN32_STATUS_H_

// The POSIX file system with a choice that SystemFileSystem() makes for
// itself: whether new files start without a name. Tests take the other
// choice to run the path that file systems without anonymous files take.
#ifndef PLATFORM_FILE_SYSTEM_POSIX_H_
#define PLATFORM_FILE_SYSTEM_POSIX_H_

#include <functional>
#include <memory>

#include "platform/file_system.h"

namespace card_ferry {

enum class PosixTemporaries {
  kAnonymousWherePossible,  // O_TMPFILE where the file system has it
  kAlwaysNamed,             // a ".cardferry-PID.tmp" file throughout
};

// before_lock, for tests, is called by LockForEdit between opening the file
// and locking it: the moment at which another edit may replace it.
std::unique_ptr<FileSystem> NewPosixFileSystem(PosixTemporaries temporaries,
                                               std::function<void()> before_lock = {});

}  // namespace card_ferry

#endif  // PLATFORM_FILE_SYSTEM_POSIX_H_

// The POSIX file system with a choice that SystemFileSystem() makes for
// itself: whether new files start without a name. Tests take the other
// choice to run the path that file systems without anonymous files take.
#ifndef PLATFORM_FILE_SYSTEM_POSIX_H_
#define PLATFORM_FILE_SYSTEM_POSIX_H_

#include <memory>

#include "platform/file_system.h"

namespace card_ferry {

enum class PosixTemporaries {
  kAnonymousWherePossible,  // O_TMPFILE where the file system has it
  kAlwaysNamed,             // a ".cardferry-PID.tmp" file throughout
};

std::unique_ptr<FileSystem> NewPosixFileSystem(PosixTemporaries temporaries);

}  // namespace card_ferry

#endif  // PLATFORM_FILE_SYSTEM_POSIX_H_

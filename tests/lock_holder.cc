// Another process that edits a file, for the tests of the edit lock:
//
//   lock_holder PATH READY STOP [replace | open]
//
// takes the edit lock of PATH (waiting for it as an edit does), then makes
// the file READY to say that it holds it, and holds it until the file STOP
// appears. With "replace" it then writes PATH anew (a new file in its
// place, as every edit publishes), still holding the lock. With "open" it
// also holds PATH open for reading and writing meanwhile, sharing it (on
// Windows), as an edit that puts its new card in place holds it for a
// moment under Wine. It ends without
// letting go of the lock itself, so that what releases it is the end of the
// process, as when an edit is killed. Exit status: 0 when it held the lock,
// 2 when it could not take it, 3 when READY could not be made, 4 when the
// replacing write failed, 5 when STOP did not come within a minute.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/file_system.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool Exists(const std::string& path) {
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return true;
  }
  return false;
}

[[noreturn]] void EndNow(int status) {
  std::fflush(nullptr);
#ifdef _WIN32
  ExitProcess(static_cast<UINT>(status));
#else
  ::_exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  card_ferry::EnableEditLocks();
  using namespace card_ferry;
  if (argc < 4) {
    std::fprintf(stderr, "usage: lock_holder PATH READY STOP [replace]\n");
    return 1;
  }
  const std::string path = argv[1], ready = argv[2], stop = argv[3];
  const bool replace = argc > 4 && std::string(argv[4]) == "replace";
  const bool open = argc > 4 && std::string(argv[4]) == "open";
  FileSystem& fs = SystemFileSystem();

  // Kept to the end of the process on purpose: never destroyed.
  auto* lock = new std::unique_ptr<FileLock>;
  LockWait wait;
  wait.give_up_after_ms = 60000;
  if (!LockForEditWaiting(fs, path, wait, lock).ok()) EndNow(2);
#ifdef _WIN32
  if (open && CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE) {
    EndNow(2);
  }
#else
  (void)open;
#endif
  if (!WriteFileSafely(fs, ready, Bytes{'r'}).ok()) EndNow(3);

  for (int waited = 0; !Exists(stop); waited += 5) {
    if (waited > 60000) EndNow(5);
    PauseMilliseconds(5);
  }
  if (replace) {
    (*lock)->BeforeReplace();  // as an edit does right before it publishes
    const std::string text = "written anew by the lock holder";
    if (!WriteFileSafely(fs, path, Bytes(text.begin(), text.end())).ok()) EndNow(4);
  }
  EndNow(0);
}

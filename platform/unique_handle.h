// A move-only owner for the platform's handles: one template, one alias per
// kind of handle (Win32 handles and GDI objects, POSIX file descriptors).
// Copying is deleted, because a copy would mean a double close.
#ifndef PLATFORM_UNIQUE_HANDLE_H_
#define PLATFORM_UNIQUE_HANDLE_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <utility>

namespace card_ferry {

template <typename T, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  T get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Empty(); }
  T release() { return std::exchange(handle_, Traits::Empty()); }
  // Closes the owned handle, if any; gives the close's verdict (true when
  // there was nothing to close).
  bool reset(T handle = Traits::Empty()) {
    const T old = std::exchange(handle_, handle);
    return old == Traits::Empty() || Traits::Close(old);
  }

 private:
  T handle_ = Traits::Empty();
};

#ifdef _WIN32
// File handles use INVALID_HANDLE_VALUE for "none"; everything else NULL.
struct FileHandleTraits {
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE h) { return CloseHandle(h) != 0; }
};
using UniqueFileHandle = UniqueHandle<HANDLE, FileHandleTraits>;

template <typename T, BOOL(WINAPI* CloseFunction)(T)>
struct NullHandleTraits {
  static T Empty() { return nullptr; }
  static bool Close(T h) { return CloseFunction(h) != 0; }
};
using UniqueGdiObject = UniqueHandle<HGDIOBJ, NullHandleTraits<HGDIOBJ, DeleteObject>>;
using UniqueKernelHandle = UniqueHandle<HANDLE, NullHandleTraits<HANDLE, CloseHandle>>;
#else
// File descriptors use -1 for "none".
struct FdTraits {
  static int Empty() { return -1; }
  static bool Close(int fd) { return ::close(fd) == 0; }
};
using UniqueFd = UniqueHandle<int, FdTraits>;
#endif

}  // namespace card_ferry

#endif  // PLATFORM_UNIQUE_HANDLE_H_

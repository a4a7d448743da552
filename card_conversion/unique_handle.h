// A move-only owner for Win32 handles: one template, one alias per kind of
// handle. Copying is deleted, because a copy would mean a double close.
#ifndef CARD_CONVERSION_UNIQUE_HANDLE_H_
#define CARD_CONVERSION_UNIQUE_HANDLE_H_

#include <windows.h>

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

}  // namespace card_ferry

#endif  // CARD_CONVERSION_UNIQUE_HANDLE_H_

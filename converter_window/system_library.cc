#include "converter_window/system_library.h"

#include <cstring>

namespace card_ferry {

HMODULE LoadSystemLibrary(const char* file_name) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  const std::size_t name_length = std::strlen(file_name);
  // The folder, a backslash, the name and its NUL.
  if (length == 0 || length + 1 + name_length + 1 > MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, file_name, name_length + 1);
  return LoadLibraryA(path);
}

}  // namespace card_ferry

// Windows' own DLLs that the window needs only once the user acts: the
// common dialogs (the Open and Save dialogs) and the shell (the credit
// line's link). Importing them makes the loader bring them, and what they
// import in turn, into every start of the program; loaded on first use,
// the window appears after loading only what it draws with.
//
// LoadLibrary and GetProcAddress rather than MinGW's delay-load import
// libraries: their helper loads a DLL by its bare name, through the search
// path that starts with the program's own folder, and when the DLL cannot
// be loaded it raises a structured exception, which the programs' C++
// exception handling does not catch, so the program would end. Here a DLL
// that cannot be loaded is a null function, and the caller ends its
// command as it does when the call fails.
#ifndef CONVERTER_WINDOW_SYSTEM_LIBRARY_H_
#define CONVERTER_WINDOW_SYSTEM_LIBRARY_H_

#include <windows.h>

namespace card_ferry {

// Loads the DLL of that file name ("comdlg32.dll") from the system folder,
// by its full path, so that no DLL of that name elsewhere on the search path
// (the program's folder, the working folder) is taken instead. nullptr when
// it cannot be loaded. Each call loads it again; a caller keeps the handle
// for the program's life.
HMODULE LoadSystemLibrary(const char* file_name);

// The function of that name in library as a pointer of type Function, or
// nullptr when library is nullptr or does not export it.
template <typename Function>
Function LibraryFunction(HMODULE library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace card_ferry

#endif  // CONVERTER_WINDOW_SYSTEM_LIBRARY_H_

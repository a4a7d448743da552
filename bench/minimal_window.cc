// The smallest useful Win32 program: one empty window, shown, and a message
// loop that ends when it is closed. The four programs' start is measured
// against this one, built with the same compiler and flags.
//
// Built with IMPORT_START_DLLS it also imports what the programs load at
// start (the common controls, GDI) and initialises the common controls as
// they do, and nothing else; with IMPORT_DIALOG_DLLS as well, it imports the
// common dialogs and the shell too, which the programs load only when the
// user first needs them. Both of those get the programs' manifest too
// (bench/CMakeLists.txt), whose common controls 6 draw the programs' controls.
#include <windows.h>

#ifdef IMPORT_START_DLLS
#include <commctrl.h>

// Taking the addresses is enough to import the functions' DLLs.
void* volatile start_functions[] = {reinterpret_cast<void*>(&GetStockObject)};
#endif

#ifdef IMPORT_DIALOG_DLLS
#include <commdlg.h>
#include <shellapi.h>

void* volatile dialog_functions[] = {reinterpret_cast<void*>(&GetOpenFileNameA),
                                     reinterpret_cast<void*>(&ShellExecuteA)};
#endif

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
#ifdef IMPORT_START_DLLS
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
#endif
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = "MinimalWindow";
  if (!RegisterClassA(&window_class)) return 1;

  HWND window =
      CreateWindowExA(0, "MinimalWindow", "Minimal window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

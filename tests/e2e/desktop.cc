#include "tests/e2e/desktop.h"

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "platform/unique_handle.h"

namespace card_ferry::e2e {
namespace {

constexpr DWORD kPollMs = 20;
constexpr wchar_t kNoAnswer[] = L"<no answer>";
constexpr UINT kSendFlags = SMTO_ABORTIFHUNG | SMTO_BLOCK;

// How long describing a window may wait for its text.
constexpr DWORD kDescribeWaitMs = 500;

bool SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* result,
                     DWORD timeout_ms = kWaitMs) {
  return SendMessageTimeoutW(window, message, wparam, lparam, kSendFlags, timeout_ms, result) != 0;
}

struct ProcessWindows {
  DWORD process_id;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<ProcessWindows*>(context);
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == found->process_id) found->windows.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

int Depth(HWND window, HWND top) {
  int depth = 0;
  for (HWND w = window; w != nullptr && w != top; w = GetParent(w)) ++depth;
  return depth;
}

std::string Hex(const void* value) {
  char text[24];
  std::snprintf(text, sizeof text, "%p", value);
  return text;
}

void DescribeOne(std::ostringstream& out, HWND window, int depth, bool* answering) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  std::wstring text = L"<not asked>";
  if (*answering) {
    text = TextOf(window, kDescribeWaitMs);
    *answering = text != kNoAnswer;
  }
  out << std::string(2 + 2 * static_cast<std::size_t>(depth), ' ') << Hex(window) << ' '
      << Utf8(ClassOf(window)) << " id=0x" << std::hex << GetDlgCtrlID(window) << std::dec << " \""
      << Utf8(text) << "\" (" << rect.left << ',' << rect.top << ")-(" << rect.right << ','
      << rect.bottom << ')' << (IsWindowVisible(window) ? "" : " hidden")
      << (IsWindowEnabled(window) ? "" : " disabled");
  if (depth == 0) {
    out << " owner=" << Hex(GetWindow(window, GW_OWNER));
  }
  out << '\n';
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return done();
    Sleep(kPollMs);
  }
}

std::wstring Widen(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256];
  const int n = GetClassNameW(window, name, 256);
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring TextOf(HWND window, DWORD timeout_ms) {
  DWORD_PTR length = 0;
  if (!SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length, timeout_ms)) return kNoAnswer;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendWithTimeout(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                       &copied, timeout_ms)) {
    return kNoAnswer;
  }
  text.resize(copied < length ? copied : length);
  return text;
}

bool SetTextOf(HWND window, const std::wstring& text) {
  DWORD_PTR result = 0;
  return SendWithTimeout(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result) &&
         result != 0;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void ClickAt(HWND control, int x, int y) {
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void ClickMiddle(HWND control) {
  const SIZE size = ClientSize(control);
  ClickAt(control, size.cx / 2, size.cy / 2);
}

void DoubleClickAt(HWND control, int x, int y) {
  // The messages a double click makes: the second press arrives as a
  // double click.
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  PostMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void PressKey(HWND control, UINT key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  PostMessageW(control, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
  PostMessageW(control, WM_KEYUP, key,
               1 | (static_cast<LPARAM>(scan) << 16) | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

void PressEnter(HWND control) { PressKey(control, VK_RETURN); }

void TypeText(HWND control, const std::wstring& text) {
  for (const wchar_t c : text) PostMessageW(control, WM_CHAR, c, 1);
}

HWND FocusOf(DWORD thread_id) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread_id, &info) ? info.hwndFocus : nullptr;
}

bool Settle(HWND window) {
  DWORD_PTR result = 0;
  return SendWithTimeout(window, WM_NULL, 0, 0, &result);
}

std::vector<std::wstring> ComboBoxItems(HWND combo) {
  std::vector<std::wstring> items;
  DWORD_PTR count = 0;
  if (!SendWithTimeout(combo, CB_GETCOUNT, 0, 0, &count)) return items;
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    if (!SendWithTimeout(combo, CB_GETLBTEXTLEN, i, 0, &length) ||
        static_cast<LRESULT>(length) == CB_ERR) {
      items.push_back(L"<no text>");
      continue;
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendWithTimeout(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), &copied);
    text.resize(copied <= length ? copied : length);
    items.push_back(text);
  }
  return items;
}

HWND FindDescendant(HWND window, const std::wstring& class_name) {
  std::vector<HWND> children;
  EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    if (ClassOf(child) == class_name) return child;
  }
  return nullptr;
}

bool ListViewItem(HWND list_view, int index, RECT* label, std::wstring* text) {
  // List-view messages carry pointers that only mean something in the list's
  // own process, so the records live there.
  DWORD process_id = 0;
  GetWindowThreadProcessId(list_view, &process_id);
  const UniqueKernelHandle process(
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id));
  if (!process) return false;
  struct Records {
    RECT rect;
    LVITEMW item;
    wchar_t text[MAX_PATH];
  };
  auto* remote = static_cast<Records*>(
      VirtualAllocEx(process.get(), nullptr, sizeof(Records), MEM_COMMIT, PAGE_READWRITE));
  if (remote == nullptr) return false;
  Records local = {};
  local.rect.left = LVIR_LABEL;
  local.item.iSubItem = 0;
  local.item.pszText = remote->text;
  local.item.cchTextMax = MAX_PATH;
  DWORD_PTR got_rect = 0;
  DWORD_PTR length = 0;
  const bool ok = WriteProcessMemory(process.get(), remote, &local, sizeof local, nullptr) &&
                  SendWithTimeout(list_view, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(&remote->rect), &got_rect) &&
                  got_rect != 0 &&
                  SendWithTimeout(list_view, LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(&remote->item), &length) &&
                  ReadProcessMemory(process.get(), remote, &local, sizeof local, nullptr);
  VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
  if (!ok) return false;
  *label = local.rect;
  *text = std::wstring(local.text, wcsnlen(local.text, MAX_PATH));
  return true;
}

RECT RectInParent(HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE ClientSize(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::vector<HWND> TopLevelWindows(DWORD process_id) {
  ProcessWindows found{process_id, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

std::vector<HWND> OwnedDialogs(HWND owner, bool visible_only) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(owner, &process_id);
  std::vector<HWND> dialogs;
  for (HWND window : TopLevelWindows(process_id)) {
    if (GetWindow(window, GW_OWNER) == owner && ClassOf(window) == L"#32770" &&
        (!visible_only || IsWindowVisible(window))) {
      dialogs.push_back(window);
    }
  }
  return dialogs;
}

HWND WaitForOwnedDialog(HWND owner, DWORD timeout_ms) {
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        const std::vector<HWND> dialogs = OwnedDialogs(owner);
        dialog = dialogs.empty() ? nullptr : dialogs.front();
        return dialog != nullptr;
      },
      timeout_ms);
  return dialog;
}

bool WaitUntilClosed(HWND window, DWORD timeout_ms) {
  return WaitUntil([&] { return !IsWindow(window); }, timeout_ms);
}

std::string DescribeWindows(DWORD process_id) {
  std::ostringstream out;
  out << "Windows of process " << process_id << ":\n";
  bool answering = true;
  for (HWND top : TopLevelWindows(process_id)) {
    DescribeOne(out, top, 0, &answering);
    std::vector<HWND> children;
    EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) DescribeOne(out, child, Depth(child, top), &answering);
  }
  return out.str();
}

std::wstring CrashDialogText() {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (!IsWindowVisible(window) || ClassOf(window) != L"#32770" ||
        TextOf(window, kDescribeWaitMs) != L"Program Error") {
      continue;
    }
    std::wstring texts;
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
      if (ClassOf(child) != L"Static") continue;
      const std::wstring text = TextOf(child, kDescribeWaitMs);
      if (!text.empty()) texts += (texts.empty() ? L"" : L" ") + text;
    }
    return texts.empty() ? L"Program Error" : texts;
  }
  return std::wstring();
}

std::vector<COLORREF> RenderPixels(int width, int height, const std::function<void(HDC)>& draw) {
  std::vector<COLORREF> pixels;
  if (width <= 0 || height <= 0) return pixels;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory);
    GdiFlush();
    const auto* row = static_cast<const std::uint32_t*>(bits);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t p = row[i];  // 0x00RRGGBB
      pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

ScreenPixels::ScreenPixels(const RECT& screen_rect)
    : width_(screen_rect.right - screen_rect.left), height_(screen_rect.bottom - screen_rect.top) {
  HDC screen = GetDC(nullptr);
  bool copied = false;
  pixels_ = RenderPixels(width_, height_, [&](HDC memory) {
    copied = BitBlt(memory, 0, 0, width_, height_, screen, screen_rect.left, screen_rect.top,
                    SRCCOPY) != 0;
  });
  ReleaseDC(nullptr, screen);
  if (!copied) pixels_.clear();
}

ScreenPixels ScreenPixels::OfClientArea(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return ScreenPixels(rect);
}

COLORREF ScreenPixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return CLR_INVALID;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

bool SaveScreenshot(const std::wstring& path) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const ScreenPixels screen(RECT{0, 0, width, height});
  if (!screen.Valid()) return false;

  const DWORD row_bytes = (static_cast<DWORD>(width) * 3 + 3) & ~DWORD{3};
  const DWORD image_bytes = row_bytes * static_cast<DWORD>(height);
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + image_bytes;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom row first
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = image_bytes;

  std::vector<std::uint8_t> pixels(image_bytes, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * row_bytes;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = screen.At(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }

  UniqueFileHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  DWORD written = 0;
  bool ok = WriteFile(out.get(), &file, sizeof file, &written, nullptr) && written == sizeof file;
  ok = ok && WriteFile(out.get(), &info, sizeof info, &written, nullptr) && written == sizeof info;
  ok = ok && WriteFile(out.get(), pixels.data(), image_bytes, &written, nullptr) &&
       written == image_bytes;
  return out.reset() && ok;
}

}  // namespace card_ferry::e2e

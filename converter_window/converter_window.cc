#include "converter_window/converter_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>

#include "card_conversion/convert_command.h"
#include "converter_window/button_layout.h"
#include "converter_window/control_ids.h"
#include "converter_window/file_dialogs.h"
#include "converter_window/gif_image.h"
#include "converter_window/picture_scale.h"
#include "platform/unique_handle.h"

namespace card_ferry {
namespace {

constexpr COLORREF kBackground = RGB(47, 96, 192);
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr char kWindowClass[] = "CardFerryConverter";
// A fixed tool window: thin frame, small caption, close button only. It also
// gets a taskbar button, which tool windows otherwise lack, so that the
// program can be found again behind other windows.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// Scoped GetDC/ReleaseDC and SelectObject.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() { ReleaseDC(hwnd_, dc_); }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, old_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A format picture, already composed onto the window's blue where the GIF is
// transparent and scaled to the screen's DPI, so that drawing it is one BitBlt.
struct Picture {
  UniqueGdiObject bitmap;
  int width = 0;
  int height = 0;
};

// The GIF resource composed onto the blue and drawn dpi / 96 times its size:
// exactly as large as a frame of the picture's size in twips, for both are
// converted to pixels by the same rounding.
Picture LoadPicture(HINSTANCE instance, int resource_id, int dpi) {
  Picture picture;
  HRSRC resource = FindResourceA(instance, MAKEINTRESOURCEA(resource_id), RT_RCDATA);
  HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data == nullptr) return picture;  // the program file lacks it: draw no picture
  const std::optional<GifImage> gif =
      DecodeGif(static_cast<const std::uint8_t*>(data), SizeofResource(instance, resource));
  if (!gif) return picture;

  // A 32-bit DIB pixel is 0x00RRGGBB; COLORREF is 0x00BBGGRR.
  const std::uint32_t background = (std::uint32_t{GetRValue(kBackground)} << 16) |
                                   (std::uint32_t{GetGValue(kBackground)} << 8) |
                                   GetBValue(kBackground);
  RgbImage composed;
  composed.width = gif->width;
  composed.height = gif->height;
  composed.values.reserve(gif->pixels.size());
  for (const std::uint32_t pixel : gif->pixels) {
    composed.values.push_back((pixel >> 24) != 0 ? (pixel & 0xFFFFFFu) : background);
  }
  // One pixel of the picture is 15 twips, as at 96 DPI.
  const RgbImage scaled = ScalePicture(composed, TwipsToPixels(15 * gif->width, dpi),
                                       TwipsToPixels(15 * gif->height, dpi));

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = scaled.width;
  info.bmiHeader.biHeight = -scaled.height;  // top row first, as the GIF
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  picture.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!picture.bitmap) return picture;
  std::copy(scaled.values.begin(), scaled.values.end(), static_cast<std::uint32_t*>(bits));
  picture.width = scaled.width;
  picture.height = scaled.height;
  return picture;
}

void DrawPicture(HDC dc, const Picture& picture, int x, int y) {
  if (!picture.bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  {
    Selection selected(memory, picture.bitmap.get());
    BitBlt(dc, x, y, picture.width, picture.height, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

class ConverterWindow final : public ConverterHost {
 public:
  ConverterWindow(HINSTANCE instance, const ProgramArgs& args) : instance_(instance), args_(args) {}

  bool Create();
  HWND hwnd() const { return hwnd_; }

  // ConverterHost.
  std::string GetSourcePath() override;
  void Browse() override { btnSource_Click(); }
  std::string SaveDialog(const std::string& filter, const std::string& title,
                         const std::string& init_dir, const std::string& default_filename) override;
  void ShowWrongFormat() override { ShowMessage(kWrongFormatMessage, MB_ICONINFORMATION); }
  void ShowReadFailed() override { ShowMessage("File could not be read.", MB_ICONWARNING); }
  void ShowWriteFailed() override { ShowMessage("File could not be written.", MB_ICONWARNING); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateControls();
  HWND CreateControl(const char* window_class, const char* text, DWORD style, DWORD ex_style,
                     int id, const TwipsRect& rect);
  void OnCommand(int id, int code);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  void DrawConvertButton(const DRAWITEMSTRUCT& item);
  void ShowMessage(const char* text, UINT icon);

  void btnSource_Click();
  void btnStart_Click();
  void Label2_Click();

  int Pixels(int twips) const { return TwipsToPixels(twips, dpi_); }

  HINSTANCE instance_;
  const ProgramArgs& args_;
  HWND hwnd_ = nullptr;
  HWND txt_source_ = nullptr;  // txtSource: the source path
  HWND btn_source_ = nullptr;  // btnSource: "...", the browse command
  HWND btn_start_ = nullptr;   // btnStart: Convert, the default button, with the target's picture
  HWND label2_ = nullptr;      // Label2: the credit line, a web link
  HWND image1_ = nullptr;      // Image1: the source format's picture
  HWND last_focus_ = nullptr;  // given the focus back when the window is activated again
  int dpi_ = 96;
  UniqueGdiObject background_brush_{CreateSolidBrush(kBackground)};
  UniqueGdiObject link_font_;
  Picture image1_picture_;
  Picture btn_start_picture_;
};

bool ConverterWindow::Create() {
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(kIconResource));
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(background_brush_.get());
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&window_class)) return false;

  {
    WindowDc screen(nullptr);
    dpi_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  RECT frame = {0, 0, Pixels(args_.layout.client_width), Pixels(args_.layout.client_height)};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the screen. Tandrik's window is meant to centre on its owner,
  // but no program's window has one, so that is the screen as well.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;

  return CreateWindowExA(kWindowExStyle, kWindowClass, args_.caption, kWindowStyle, x, y, width,
                         height, nullptr, nullptr, instance_, this) != nullptr;
}

LRESULT CALLBACK ConverterWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    auto* self = static_cast<ConverterWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ConverterWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  try {
    return self->HandleMessage(message, wparam, lparam);
  } catch (...) {
    // No exception may cross into user32. A window whose controls could not
    // all be made fails its creation, and the program ends; after that,
    // whatever failed (in practice memory) has written nothing, and the
    // window stays usable. The Convert command tells its own failures.
    return message == WM_CREATE ? -1 : 0;
  }
}

LRESULT ConverterWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case DM_GETDEFID:
      // Lets IsDialogMessage send Enter to the Convert button.
      return MAKELRESULT(kBtnStart, DC_HASDEFID);
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      // Labels are transparent on the window's blue; the link is blue text.
      const auto dc = reinterpret_cast<HDC>(wparam);
      SetBkMode(dc, TRANSPARENT);
      if (reinterpret_cast<HWND>(lparam) == label2_) SetTextColor(dc, kLinkColour);
      return reinterpret_cast<LRESULT>(background_brush_.get());
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        last_focus_ = GetFocus();
      } else {
        SetFocus(last_focus_ && IsChild(hwnd_, last_focus_) ? last_focus_ : txt_source_);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

HWND ConverterWindow::CreateControl(const char* window_class, const char* text, DWORD style,
                                    DWORD ex_style, int id, const TwipsRect& rect) {
  HWND control =
      CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style,
                      Pixels(rect.left), Pixels(rect.top), Pixels(rect.width), Pixels(rect.height),
                      hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  return control;
}

void ConverterWindow::CreateControls() {
  const WindowLayout& layout = args_.layout;
  image1_picture_ = LoadPicture(instance_, args_.image1_picture, dpi_);
  btn_start_picture_ = LoadPicture(instance_, args_.btn_start_picture, dpi_);

  // Created in tab order: the text box, "...", Convert; the labels and the
  // picture take no focus.
  txt_source_ = CreateControl("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kTxtSource,
                              layout.txt_source);
  btn_source_ = CreateControl("BUTTON", "...", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0,
                              kBtnSource, layout.btn_source);
  btn_start_ =
      CreateControl("BUTTON", "Convert", WS_TABSTOP | BS_OWNERDRAW, 0, kBtnStart, layout.btn_start);
  CreateControl("STATIC", args_.label1, SS_LEFT, 0, kLabel1, layout.label1);
  CreateControl("STATIC", args_.label3, SS_LEFT, 0, kLabel3, layout.label3);
  label2_ = CreateControl("STATIC", args_.credit, SS_LEFT | SS_NOTIFY, 0, kLabel2, layout.label2);
  image1_ = CreateControl("STATIC", "", SS_OWNERDRAW, 0, kImage1, layout.image1);

  // Arial 6.75 points, underlined, normal weight.
  link_font_.reset(CreateFontA(-MulDiv(675, dpi_, 7200), 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial"));
  SendMessageA(label2_, WM_SETFONT, reinterpret_cast<WPARAM>(link_font_.get()), FALSE);

  HWND tooltip =
      CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
  TOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(label2_);
  tool.lpszText = const_cast<char*>(args_.link_tooltip);  // the tooltip copies the text
  SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));

  last_focus_ = txt_source_;
}

void ConverterWindow::OnCommand(int id, int code) {
  switch (id) {
    case kBtnSource:
      if (code == BN_CLICKED) btnSource_Click();
      // "..." takes the default-button frame while it has the focus.
      if (code == BN_SETFOCUS || code == BN_KILLFOCUS) InvalidateRect(btn_start_, nullptr, FALSE);
      break;
    case kBtnStart:
      if (code == BN_CLICKED) btnStart_Click();
      break;
    case kLabel2:
      if (code == STN_CLICKED) Label2_Click();
      break;
  }
}

void ConverterWindow::btnSource_Click() {
  // The result replaces the text even when it is empty: cancelling, or a
  // dialog that failed, clears it.
  const DialogOutcome outcome =
      OpenDialog(hwnd_, std::string(args_.profile.open_filter), "Select a memory card", "c:\\");
  SetWindowTextA(txt_source_, outcome.path.c_str());
}

void ConverterWindow::btnStart_Click() {
  try {
    RunConvert(args_.profile, *this);
  } catch (...) {
    // Whatever threw (in practice an allocation) ended the command before it
    // wrote the target, and silence would look like a finished conversion.
    ShowWriteFailed();
  }
}

void ConverterWindow::Label2_Click() {
  // Opens the address in the user's default browser; a failure shows nothing.
  ShellExecuteA(nullptr, nullptr, args_.link_url, nullptr, "C:\\", SW_SHOWNORMAL);
}

std::string ConverterWindow::GetSourcePath() {
  const int length = GetWindowTextLengthA(txt_source_);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(txt_source_, text.data(), length + 1)));
  return text;
}

std::string ConverterWindow::SaveDialog(const std::string& filter, const std::string& title,
                                        const std::string& init_dir,
                                        const std::string& default_filename) {
  DialogOutcome outcome = card_ferry::SaveDialog(hwnd_, filter, title, init_dir, default_filename);
  // A cancel is silent; a dialog that failed (a path too long for its
  // buffer, say) must not look like a finished conversion.
  if (outcome.kind == DialogOutcome::Kind::kFailed) ShowWriteFailed();
  return std::move(outcome.path);
}

void ConverterWindow::ShowMessage(const char* text, UINT icon) {
  MessageBoxA(hwnd_, text, args_.caption, MB_OK | icon);
}

void ConverterWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.hwndItem == btn_start_) {
    DrawConvertButton(item);
  } else if (item.hwndItem == image1_) {
    FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(background_brush_.get()));
    DrawPicture(item.hDC, image1_picture_, 0, 0);  // filling its frame
  }
}

// The graphical Convert button: the window's blue, the target picture above
// the caption, a sunken frame and a one-pixel shift while pressed, a black
// outline while it is the default button, and a focus rectangle that
// crosses neither the picture nor the caption (LayOutButton).
void ConverterWindow::DrawConvertButton(const DRAWITEMSTRUCT& item) {
  const HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool is_default = GetFocus() != btn_source_;

  FillRect(dc, &rect, static_cast<HBRUSH>(background_brush_.get()));
  if (is_default) {
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rect, -1, -1);
  }
  DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  InflateRect(&rect, -2, -2);  // inside the edge

  Selection font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(btn_start_, WM_GETFONT, 0, 0)));
  constexpr char kCaption[] = "Convert";
  constexpr int kCaptionLength = sizeof kCaption - 1;
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SIZE caption;
  GetTextExtentPoint32A(dc, kCaption, kCaptionLength, &caption);
  // "Convert" has neither accents nor descenders: its letters stand between
  // the font's internal leading and its baseline.
  const ButtonLayout layout = LayOutButton({{rect.left, rect.top, rect.right, rect.bottom},
                                            btn_start_picture_.width,
                                            btn_start_picture_.height,
                                            caption.cx,
                                            metrics.tmAscent - metrics.tmInternalLeading,
                                            MulDiv(2, dpi_, 96)});

  const int shift = pressed ? 1 : 0;
  DrawPicture(dc, btn_start_picture_, layout.picture_left + shift, layout.picture_top + shift);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TextOutA(dc, layout.caption_left + shift, layout.letters_top - metrics.tmInternalLeading + shift,
           kCaption, kCaptionLength);

  if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
    const RECT focus = {layout.focus.left, layout.focus.top, layout.focus.right,
                        layout.focus.bottom};
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace

int RunConverterProgram(HINSTANCE instance, const ProgramArgs& args, int show_command) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  ConverterWindow window(instance, args);
  if (!window.Create()) return 1;
  ShowWindow(window.hwnd(), show_command);
  UpdateWindow(window.hwnd());

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    // Gives Tab between the controls and Enter to the default button.
    if (!IsDialogMessageA(window.hwnd(), &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

}  // namespace card_ferry

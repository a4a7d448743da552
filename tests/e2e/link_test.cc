// The credit line: its tooltip names the web address, and a click opens an
// address through the shell. The shell's http and https handler is the
// recording browser (record_url), registered for the test run; it writes its
// arguments into the file named by CARD_FERRY_URL_RECORD, which the program
// passes on to it with the rest of its environment.
#include <windows.h>

#include <commctrl.h>

#include "converter_window/control_ids.h"
#include "tests/e2e/driver_test.h"
#include "tests/e2e/wine_settings.h"

namespace card_ferry::e2e {
namespace {

constexpr wchar_t kRecordVariable[] = L"CARD_FERRY_URL_RECORD";
// Starting the handler is a process start under Wine (the shell, then the
// recorder), for which 10 s have been seen not to be enough on a busy machine; the
// wait ends as soon as the record is there.
constexpr DWORD kBrowserWaitMs = 30000;

bool RecorderIsRegistered(const wchar_t* scheme) {
  wchar_t command[1024];
  DWORD size = sizeof command;
  const std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command,
                   &size) != ERROR_SUCCESS) {
    return false;
  }
  return std::wstring(command).find(L"record_url") != std::wstring::npos;
}

std::vector<std::string> Lines(const CardImage& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class LinkTest : public ProgramTest<const ProgramInfo*> {
 protected:
  void SetUp() override {
    if (!RunningUnderWine()) {
      GTEST_SKIP() << "the recording browser is registered only in a Wine prefix, never as a "
                      "real machine's web-link handler";
    }
    ASSERT_TRUE(RecorderIsRegistered(L"http") && RecorderIsRegistered(L"https"))
        << "the recording browser is not the http and https handler of this Wine prefix; ctest "
           "registers it (e2e.register_browser), by hand run record_url.exe --register";
    ASSERT_TRUE(records_.Valid());
    ASSERT_TRUE(SetEnvironmentVariableW(kRecordVariable, record_.c_str()));
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
  }
  void TearDown() override {
    ProgramTest::TearDown();
    SetEnvironmentVariableW(kRecordVariable, nullptr);
  }

  // The folder the browser was started in and its arguments, once it has
  // been started.
  // What the recording browser was started with: its folder and its
  // arguments. Waited for until the record reads whole, since a read that
  // comes right as the record is put in place can fail once under Wine.
  std::vector<std::string> OpenedWith() {
    std::vector<std::string> lines;
    WaitUntil(
        [&] {
          const std::optional<CardImage> bytes = ReadFileBytes(record_);
          if (bytes) lines = Lines(*bytes);
          return lines.size() >= 2;
        },
        kBrowserWaitMs);
    return lines;
  }

  ScratchFolder records_;
  const std::wstring record_ = records_.Path(L"opened.txt");
};

class LinkOnScreenTest : public LinkTest {};

void MoveMouseTo(POINT point) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(point.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(point.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
}

POINT CentreOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The pointer's shape once the mouse rests at a point.
HCURSOR PointerAt(POINT point) {
  MoveMouseTo(point);
  CURSORINFO info = {};
  info.cbSize = sizeof info;
  WaitUntil([&] {
    GetCursorInfo(&info);
    return info.ptScreenPos.x == point.x && info.ptScreenPos.y == point.y;
  });
  Sleep(100);  // the window under the pointer sets its shape as it sees the move
  GetCursorInfo(&info);
  return info.hCursor;
}

HWND VisibleTooltip(DWORD process_id) {
  for (HWND window : TopLevelWindows(process_id)) {
    if (ClassOf(window) == TOOLTIPS_CLASSW && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

TEST_P(LinkTest, ClickOpensTheAddressThroughTheShell) {
  ClickLink();
  // The shell opens the address with the default action, in C:\.
  EXPECT_EQ(OpenedWith(), (std::vector<std::string>{"C:\\", Narrow(program().opened_address)}));
  EXPECT_TRUE(ShowsNothing());
}

TEST_P(LinkOnScreenTest, TooltipShowsTheHomePageOverTheArrowPointer) {
  HWND label = Control(kLabel2);
  const POINT on_label = CentreOf(label);
  const HCURSOR over_label = PointerAt(on_label);
  HWND tooltip = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (tooltip = VisibleTooltip(app().process_id())) != nullptr; }))
      << "no tooltip while the mouse rests on the credit line";
  const std::wstring tip = TextOf(tooltip);
  EXPECT_EQ(Narrow(tip), Narrow(HomePage()));

  // The pointer over the link is the window's own arrow, not the text box's
  // I-beam.
  RECT client;
  GetClientRect(window(), &client);
  POINT background = {client.right - 2, client.bottom - 2};
  ClientToScreen(window(), &background);
  const HCURSOR over_window = PointerAt(background);
  const HCURSOR over_text_box = PointerAt(CentreOf(Control(kTxtSource)));
  EXPECT_EQ(over_label, over_window) << "the credit line's pointer differs from the window's";
  EXPECT_NE(over_label, over_text_box) << "cannot tell the pointers apart";

  // The address a click opens: Tandrik's differs from its tooltip's, the
  // others' is the same.
  ClickLink();
  const std::vector<std::string> opened = OpenedWith();
  ASSERT_EQ(opened.size(), 2u) << "the folder and the address";
  EXPECT_EQ(opened[1], Narrow(program().opened_address));
  if (&program() == &Tandrik()) {
    EXPECT_NE(opened[1], Narrow(tip));
  } else {
    EXPECT_EQ(opened[1], Narrow(tip));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, LinkTest, ::testing::ValuesIn(AllPrograms()), RowName());
INSTANTIATE_TEST_SUITE_P(Programs, LinkOnScreenTest, ::testing::ValuesIn(AllPrograms()), RowName());

}  // namespace
}  // namespace card_ferry::e2e

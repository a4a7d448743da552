// The entry point of cardferry: hands the command line to RunCardFerry in
// the encoding the file system takes, and its exit status back.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cardferry_app.h"
#include "platform/file_system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

int Run(const std::vector<std::string>& args) {
  // Ctrl-C in the middle of a large card leaves no temporary file behind.
  card_ferry::RemoveTemporaryOnInterrupt();
  try {
    return card_ferry::cli::RunCardFerry(args, card_ferry::SystemFileSystem(), std::cout,
                                         std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "cardferry: " << e.what() << std::endl;
    return card_ferry::cli::kExitFailure;
  }
}

#ifdef _WIN32

// The core passes paths to the ANSI functions. The program's manifest makes
// UTF-8 the ANSI code page (Windows 10 1903 and later, and Wine), so that
// every name can be given; elsewhere an argument that the ANSI code page
// cannot hold is refused rather than mapped to a look-alike name, which
// could be another file.
bool ToAnsi(const wchar_t* arg, std::string* ansi) {
  const UINT code_page = GetACP();
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_out = utf8 ? nullptr : &used_default;  // UTF-8 takes none
  const int size =
      WideCharToMultiByte(code_page, flags, arg, -1, nullptr, 0, nullptr, used_default_out);
  if (size <= 0 || used_default) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(code_page, flags, arg, -1, text.data(), size, nullptr,
                          used_default_out) != size ||
      used_default) {
    return false;
  }
  text.pop_back();  // the terminating NUL
  *ansi = std::move(text);
  return true;
}

// Makes the console show what the program prints, which is in the ANSI code
// page, for as long as it lives; the console's own code page comes back
// afterwards, because the console outlives the program.
class ConsoleOutputCodePage {
 public:
  ConsoleOutputCodePage() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0) SetConsoleOutputCP(GetACP());  // 0: no console, output redirected
  }
  ~ConsoleOutputCodePage() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }
  ConsoleOutputCodePage(const ConsoleOutputCodePage&) = delete;
  ConsoleOutputCodePage& operator=(const ConsoleOutputCodePage&) = delete;

 private:
  UINT previous_;
};

#endif

}  // namespace

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg;
    if (!ToAnsi(argv[i], &arg)) {
      std::cerr << "cardferry: argument " << i
                << " holds characters that this system's code page cannot pass on." << std::endl;
      return card_ferry::cli::kExitUsage;
    }
    args.push_back(std::move(arg));
  }
  ConsoleOutputCodePage console;
  return Run(args);
}

#else

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }

#endif

// The entry point of cardferry: hands the command line to RunCardFerry in
// the encoding the file system takes, and its exit status back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <streambuf>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cardferry_app.h"
#include "platform/file_system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Passes everything on to the buffer of a stream and keeps the system's
// reason (errno) for the first write or flush that fails, which the stream
// itself forgets: it only goes bad, and later writes are dropped.
class FailureRecordingBuffer final : public std::streambuf {
 public:
  explicit FailureRecordingBuffer(std::streambuf* inner) : inner_(inner) {}
  bool failed() const { return failed_; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    const int_type put = inner_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(put, traits_type::eof())) Record();
    return put;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    errno = 0;
    const std::streamsize put = inner_->sputn(s, n);
    if (put != n) Record();
    return put;
  }
  int sync() override {
    errno = 0;
    const int synced = inner_->pubsync();
    if (synced != 0) Record();
    return synced;
  }

 private:
  void Record() {
    if (failed_) return;
    failed_ = true;
    error_ = errno;
  }

  std::streambuf* inner_;
  bool failed_ = false;
  int error_ = 0;
};

// What was printed reaches its file, pipe or terminal only once it is
// flushed: a report that a full disk or a closed pipe did not take must not
// end in success. As coreutils' close_stdout does: standard output is
// flushed and checked, and a failure is said on standard error; a failing
// standard error can only be told by the exit status. A failure of the
// command itself keeps its own status.
int FinishOutput(int status, const FailureRecordingBuffer& out) {
  std::cout.flush();
  const bool out_failed = out.failed() || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (out_failed) {
    std::cerr << "cardferry: write error";
    if (out.error() != 0) std::cerr << ": " << std::strerror(out.error());
    std::cerr << std::endl;
  }
  std::cerr.flush();
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) || !std::cerr;
  if ((out_failed || err_failed) && status == card_ferry::cli::kExitSuccess) {
    return card_ferry::cli::kExitFailure;
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  // Ctrl-C in the middle of a large card leaves no temporary file behind.
  card_ferry::RemoveTemporaryOnInterrupt();
  // Edits of a card hold its edit lock.
  card_ferry::EnableEditLocks();
  FailureRecordingBuffer out(std::cout.rdbuf());
  std::streambuf* const stdout_buffer = std::cout.rdbuf(&out);
  int status;
  try {
    status = card_ferry::cli::RunCardFerry(args, card_ferry::SystemFileSystem(), std::cout,
                                           std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "cardferry: " << e.what() << std::endl;
    status = card_ferry::cli::kExitFailure;
  }
  status = FinishOutput(status, out);
  std::cout.rdbuf(stdout_buffer);
  return status;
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

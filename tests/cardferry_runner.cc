#include "tests/cardferry_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/unique_handle.h"
#include "tests/file_faults.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace card_ferry::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A Windows console program writes its lines with CR LF.
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

#ifdef _WIN32

// The program is built into the folder of this test.
fs::path ProgramPath() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return fs::path(buffer).parent_path() / L"cardferry.exe";
}

std::wstring Widen(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  return wide;
}

UniqueFileHandle OpenInheritable(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return UniqueFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

#else

fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "cardferry"; }

#endif

}  // namespace

fs::path CardFerryProgram() { return ProgramPath(); }

#ifdef _WIN32

struct CardFerryProcess::Platform {
  UniqueKernelHandle process;
  DWORD id = 0;
};

// The arguments go as UTF-16, the way a console passes what the user typed.
// A process group of its own lets Interrupt() send it Ctrl-Break.
CardFerryProcess::CardFerryProcess(const std::vector<std::string>& args, const fs::path& folder)
    : CardFerryProcess(ProgramPath(), args, folder) {}

CardFerryProcess::CardFerryProcess(const fs::path& program, const std::vector<std::string>& args,
                                   const fs::path& folder)
    : platform_(std::make_unique<Platform>()) {
  std::wstring command_line = QuotedArgument(program.wstring());
  for (const std::string& arg : args) command_line += L" " + QuotedArgument(Widen(arg));

  UniqueFileHandle in_file = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  UniqueFileHandle out_file =
      OpenInheritable(fs::path(capture_.Path("stdout")), GENERIC_WRITE, CREATE_ALWAYS);
  UniqueFileHandle err_file =
      OpenInheritable(fs::path(capture_.Path("stderr")), GENERIC_WRITE, CREATE_ALWAYS);
  if (!in_file || !out_file || !err_file) return;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_file.get();
  startup.hStdOutput = out_file.get();
  startup.hStdError = err_file.get();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &process)) {
    return;
  }
  CloseHandle(process.hThread);
  platform_->process = UniqueKernelHandle(process.hProcess);
  platform_->id = process.dwProcessId;
}

CardFerryProcess::~CardFerryProcess() {
  if (started()) {
    Kill();
    Wait();
  }
}

bool CardFerryProcess::started() const { return static_cast<bool>(platform_->process); }

long CardFerryProcess::process_id() const { return static_cast<long>(platform_->id); }

void CardFerryProcess::Kill() {
  if (started()) TerminateProcess(platform_->process.get(), 255);
}

bool CardFerryProcess::Interrupt() {
  return started() && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, platform_->id);
}

Outcome CardFerryProcess::Wait() {
  Outcome outcome;
  if (started()) {
    DWORD status = 0;
    if (WaitForSingleObject(platform_->process.get(), INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(platform_->process.get(), &status)) {
      outcome.status = static_cast<int>(status);
    }
    platform_->process.reset();
  }
  outcome.out = ReadText(capture_.Path("stdout"));
  outcome.err = ReadText(capture_.Path("stderr"));
  return outcome;
}

#else

struct CardFerryProcess::Platform {
  pid_t pid = -1;
};

CardFerryProcess::CardFerryProcess(const std::vector<std::string>& args, const fs::path& folder)
    : CardFerryProcess(ProgramPath(), args, folder) {}

CardFerryProcess::CardFerryProcess(const fs::path& program_path,
                                   const std::vector<std::string>& args, const fs::path& folder)
    : platform_(std::make_unique<Platform>()) {
  std::string program = program_path.string();
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string folder_text = folder.string();
  const std::string out_text = capture_.Path("stdout");
  const std::string err_text = capture_.Path("stderr");

  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {  // only async-signal-safe calls from here on
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(folder_text.c_str()) != 0 ||
        ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  platform_->pid = pid;
}

CardFerryProcess::~CardFerryProcess() {
  if (started()) {
    Kill();
    Wait();
  }
}

bool CardFerryProcess::started() const { return platform_->pid > 0; }

long CardFerryProcess::process_id() const { return static_cast<long>(platform_->pid); }

void CardFerryProcess::Kill() {
  if (started()) ::kill(platform_->pid, SIGKILL);
}

bool CardFerryProcess::Interrupt() { return started() && ::kill(platform_->pid, SIGINT) == 0; }

Outcome CardFerryProcess::Wait() {
  Outcome outcome;
  if (started()) {
    int wait_status = 0;
    if (::waitpid(platform_->pid, &wait_status, 0) == platform_->pid && WIFEXITED(wait_status)) {
      outcome.status = WEXITSTATUS(wait_status);
    }
    platform_->pid = -1;
  }
  outcome.out = ReadText(capture_.Path("stdout"));
  outcome.err = ReadText(capture_.Path("stderr"));
  return outcome;
}

#endif

Outcome RunCardFerryProgram(const std::vector<std::string>& args, const fs::path& folder) {
  CardFerryProcess process(args, folder);
  return process.Wait();
}

void MakeFiles(const fs::path& root, const Files& files) {
  for (const auto& [name, bytes] : files) {
    const fs::path path = root / fs::u8path(name);
    if (name.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }
}

Files ReadFiles(const fs::path& root) {
  Files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_u8string();
    if (entry.is_directory()) {
      files[name + "/"] = {};
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = CardImage(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace card_ferry::testing

// cardferry on the machine it runs on. Its report must reach its file: what
// standard output does not take (a full disk, /dev/full) fails the run,
// with "write error" and the system's reason, rather than end in success
// with nothing written. A save named like a device is exported to a file,
// not to the device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/card_fixtures.h"
#include "tests/cardferry_runner.h"
#include "tests/file_faults.h"
#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace card_ferry {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::TempFolder;

struct Run {
  int status = -1;
  std::string err;
};

// A text file's content, with Windows' line ends as '\n'.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

// cardferry, beside this test, run in folder with its standard output sent
// to out_path (a file, or a device such as /dev/full).
Run RunWithOutputTo(const std::vector<std::string>& args, const TempFolder& folder,
                    const std::string& out_path) {
  const std::string err_path = folder.Path("stderr.txt");
  Run run;
#ifdef _WIN32
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring program = (fs::path(self).parent_path() / L"cardferry.exe").wstring();
  std::string command = testing::QuotedArgument(fs::path(program).string());
  for (const std::string& arg : args) command += " " + testing::QuotedArgument(arg);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.path().c_str(), &startup, &process)) {
      DWORD status = 0;
      WaitForSingleObject(process.hProcess, INFINITE);
      if (GetExitCodeProcess(process.hProcess, &status)) run.status = static_cast<int>(status);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
#else
  const std::string program =
      (fs::read_symlink("/proc/self/exe").parent_path() / "cardferry").string();
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {  // only async-signal-safe calls from here on
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || ::chdir(folder.path().c_str()) != 0 ||
        ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  if (pid > 0 && ::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
    run.status = WEXITSTATUS(wait_status);
  }
#endif
  run.err = ReadText(err_path);
  return run;
}

// The commands whose report is all they do, on a healthy card.
const std::vector<std::vector<std::string>>& ReportCommands() {
  static const std::vector<std::vector<std::string>> commands = {
      {"check", "card.mcr"}, {"formats"}, {"--help"}};
  return commands;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

// Each command succeeds with somewhere to write to, and fails where its
// report cannot go, saying why; nothing else goes to standard error.
void ExpectWriteErrors(const TempFolder& folder, const std::string& full_output,
                       const std::string& reason) {
  for (const std::vector<std::string>& args : ReportCommands()) {
    SCOPED_TRACE(Joined(args));
    const Run fine = RunWithOutputTo(args, folder, folder.Path("report.txt"));
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_FALSE(ReadText(folder.Path("report.txt")).empty());
    const Run full = RunWithOutputTo(args, folder, full_output);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(Lines(full.err), std::vector<std::string>{"cardferry: write error: " + reason});
  }
}

#ifndef _WIN32
TEST(CardFerryOutputTest, AReportThatDevFullDoesNotTakeFails) {
  TempFolder folder;
  testing::WriteBytes(folder.Path("card.mcr"), testing::CardWithSaves());
  ExpectWriteErrors(folder, "/dev/full", "No space left on device");
}
#endif

// The test command mounts a small file system and names it here: a report
// that goes to a file on it, once it is full.
TEST(CardFerryOutputTest, AReportToAFullDiskFails) {
  const char* small_disk = std::getenv("CARD_FERRY_SMALL_DISK");
  if (small_disk == nullptr || *small_disk == '\0') {
    GTEST_SKIP() << "CARD_FERRY_SMALL_DISK names no small file system";
  }
  TempFolder folder;
  testing::WriteBytes(folder.Path("card.mcr"), testing::CardWithSaves());
  const std::string filler = (fs::path(small_disk) / "output-test-filler").string();
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 4096 && fill.write(block.data(), block.size()); ++i) {
      fill.flush();
    }
  }
  // A disk with no room even for the last bytes that the filler could not
  // take: a few bytes at a time until not even one goes.
  for (int i = 0; i < 4096; ++i) {
    std::ofstream more(filler, std::ios::binary | std::ios::app);
    if (!more.put('x') || !more.flush()) break;
  }
  const std::string report = (fs::path(small_disk) / "output-test-report.txt").string();
  ExpectWriteErrors(folder, report, "No space left on device");
  std::remove(report.c_str());
  std::remove(filler.c_str());
}

// Windows opens "CON .x.mcs" as the console: the file gets a name that is
// no device, the same on every system.
TEST(CardFerryDeviceNameTest, ASaveNamedLikeADeviceIsExportedToAFile) {
  for (const char* device : {"CON .x", "conin$", "CONOUT$ .mcs", "COM1 .x", "NUL.x"}) {
    SCOPED_TRACE(device);
    TempFolder folder;
    CardImage card = testing::FormattedCard();
    testing::AddSave(card, {{1}, device});
    testing::WriteBytes(folder.Path("dev.mcr"), card);
    const testing::Outcome outcome =
        testing::RunCardFerryProgram({"export", "dev.mcr", "1"}, folder.path());
    const std::string file = "_" + std::string(device) + ".mcs";
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out), std::vector<std::string>{"dev.mcr block 1 -> " + file});
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{file, "dev.mcr"}));
    const std::optional<CardImage> exported = testing::ReadBytes(folder.Path(file));
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->size(), 128u + 8192u);  // the directory frame and the block
  }
}

}  // namespace
}  // namespace card_ferry

// Runs the real cardferry program, built beside the test, as a person or a
// script would: in a folder of cards, with arguments, reading its exit
// status, its standard output and error, and the folder afterwards. The same
// code runs natively and, cross-compiled, under Wine.
#ifndef TESTS_CARDFERRY_RUNNER_H_
#define TESTS_CARDFERRY_RUNNER_H_

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "card_image/card_image.h"
#include "tests/temp_folder.h"

namespace card_ferry::testing {

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// cardferry started with folder as its working folder, not yet waited for:
// for runs side by side, and runs that are interrupted or killed.
class CardFerryProcess {
 public:
  CardFerryProcess(const std::vector<std::string>& args, const std::filesystem::path& folder);
  // Another program of the tests (a helper such as card_writer), started
  // the same way.
  CardFerryProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder);
  ~CardFerryProcess();  // kills the program if it still runs
  CardFerryProcess(const CardFerryProcess&) = delete;
  CardFerryProcess& operator=(const CardFerryProcess&) = delete;

  bool started() const;
  // Its process id, as the system shows it.
  long process_id() const;
  // Ends it at once, as SIGKILL or the task manager would.
  void Kill();
  // Interrupts it as Ctrl-C would (SIGINT; on Windows Ctrl-Break, which a
  // program in a process group of its own can be sent, through the console
  // it shares with this one). False when that cannot be sent: Wine run
  // without a console delivers no console events.
  bool Interrupt();
  // Waits for its end.
  Outcome Wait();

 private:
  struct Platform;
  TempFolder capture_;  // outside the folder under test, which is compared whole
  std::unique_ptr<Platform> platform_;
};

// The cardferry program that the tests run: built beside them.
std::filesystem::path CardFerryProgram();

// Runs cardferry to its end with folder as its working folder.
Outcome RunCardFerryProgram(const std::vector<std::string>& args,
                            const std::filesystem::path& folder);

// A folder's content: relative path ('/' between parts, UTF-8) to bytes; a
// folder is its path with a '/' at the end and no bytes.
using Files = std::map<std::string, CardImage>;
void MakeFiles(const std::filesystem::path& root, const Files& files);
Files ReadFiles(const std::filesystem::path& root);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace card_ferry::testing

#endif  // TESTS_CARDFERRY_RUNNER_H_

// One command of cardferry: its options on its own subcommand, parsed into
// the request of its card command (card_commands/), which does the work.
// The table of commands is cli/commands.cc; the program is a loop over it
// (cli/cardferry_app.cc).
#ifndef CLI_COMMAND_H_
#define CLI_COMMAND_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "card_commands/card_commands.h"
#include "card_commands/command_output.h"
#include "card_commands/card_io.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

inline constexpr int kExitSuccess = static_cast<int>(Outcome::kDone);
inline constexpr int kExitFailure = static_cast<int>(Outcome::kFailed);
inline constexpr int kExitUsage = static_cast<int>(Outcome::kUsage);

// The exit status of a card command.
inline int ExitStatus(const CommandResult& result) { return static_cast<int>(result.outcome); }

// cardferry's words for how to ask it for something: its options and
// commands.
const Face& CommandLineFace();

// The card commands' lines on standard output, their failures on standard
// error, each line as soon as it is said.
class StreamOutput final : public CommandOutput {
 public:
  StreamOutput(std::ostream& out, std::ostream& err)
      : CommandOutput(CommandLineFace()), out_(out), err_(err) {}
  void Say(const std::string& line) override { out_ << line << std::endl; }
  void Tell(const std::string& line) override { err_ << line << std::endl; }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// What a command works with: the file system, where the card commands
// report, and standard error for what is wrong with the command line.
struct CommandIo {
  FileSystem& fs;
  CommandOutput& output;
  std::ostream& err;
};

class Command {
 public:
  virtual ~Command() = default;
  // Adds the command's options and arguments to its subcommand, bound to
  // the command's own fields.
  virtual void Define(CLI::App& command) = 0;
  // Runs the parsed command; gives the exit status.
  virtual int Run(const CommandIo& io) = 0;
  // The command's list of files, for a command that ends in one: what
  // follows "--" on the command line is appended to it, and it must not be
  // empty. Null for a command of fixed arguments.
  virtual std::vector<std::string>* FileList() { return nullptr; }
};

// Adds --even-if-open to an edit's command, bound to *flag.
void AddEvenIfOpen(CLI::App& command, bool* flag);

// Adds the SAVE argument that names a save on a card, bound to *save:
// "WHAT: its first block, or its name as check shows it".
void AddSaveArgument(CLI::App& command, std::string* save, const std::string& what = "The save");

// Validators for options: a script's unset variable gives an empty
// argument, which names nothing.
CLI::Validator NotEmpty(const char* what);

// For --name: 1 to 20 characters of plain text, as a save's name on a card is.
CLI::Validator SaveNameValidator();

// For a --to option: turns a format's short name, given in any letter case,
// into the name as the table of formats spells it, and refuses any other
// text, so that --to means exactly the format that the table holds for it.
CLI::Validator FormatName();

// The same for the --to of a single save's layout (mcs, psx, psv, raw).
CLI::Validator SaveFormatName();
// --keep-both and --replace, for the commands that gather saves from many
// files (split, merge): how two different saves of one name are taken.
class SameNameOptions {
 public:
  void Define(CLI::App& command);
  SameNames rule() const {
    return keep_both_ ? SameNames::kKeepBoth : replace_ ? SameNames::kReplace : SameNames::kRefuse;
  }

 private:
  bool keep_both_ = false;
  bool replace_ = false;
};

}  // namespace card_ferry::cli

#endif  // CLI_COMMAND_H_

// One command of cardferry: its options on its own subcommand, and what it
// runs. The table of commands is cli/commands.cc; the program is a loop over
// it (cli/cardferry_app.cc).
#ifndef CLI_COMMAND_H_
#define CLI_COMMAND_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/card_io.h"
#include "memory_card/refusal.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

inline constexpr int kExitSuccess = 0;  // every file worked
inline constexpr int kExitFailure = 1;  // at least one file did not
inline constexpr int kExitUsage = 2;    // the command line was wrong; nothing was done

// What a command works with: the file system, and where it reports.
struct CommandIo {
  FileSystem& fs;
  std::ostream& out;
  std::ostream& err;

  // "cardferry: PATH: MESSAGE" on err, the one form of every failure about
  // a file; gives false, so that a caller can return it.
  bool Fail(const std::string& path, const std::string& message) const;
  bool Fail(const std::string& path, const Refusal& refusal) const;
  // The same, for a failure that ends the command: gives its exit status.
  int End(const std::string& path, const Refusal& refusal) const {
    Fail(path, refusal);
    return kExitFailure;
  }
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

// What a --force flag asks of the safe write.
inline IfExists IfExistsFor(bool force) { return force ? IfExists::kReplace : IfExists::kFail; }

// How an edit of the card at path waits for another cardferry that is
// changing it: it says so on err after a moment, and gives up after half a
// minute.
LockWait EditWait(const CommandIo& io, const std::string& path);

// Adds --even-if-open to an edit's command, bound to *flag, and gives what
// the edit is then to do about another program that has the card open.
void AddEvenIfOpen(CLI::App& command, bool* flag);
inline OpenElsewhere OpenElsewhereFor(bool even_if_open) {
  return even_if_open ? OpenElsewhere::kEditAllTheSame : OpenElsewhere::kRefuse;
}

// Validators for options: a script's unset variable gives an empty
// argument, which names nothing; --out-dir names a folder that exists.
CLI::Validator NotEmpty(const char* what);

// For --name: 1 to 20 characters of plain text, as a save's name on a card is.
CLI::Validator SaveNameValidator();

// For a --to option: turns a format's short name, given in any letter case,
// into the name as the table of formats spells it, and refuses any other
// text, so that --to means exactly the format that the table holds for it.
CLI::Validator FormatName();

// False, with the reason on err, unless out_dir is empty (no --out-dir) or
// names an existing folder; none is made.
bool OutDirUsable(const CommandIo& io, const std::string& out_dir);

}  // namespace card_ferry::cli

#endif  // CLI_COMMAND_H_

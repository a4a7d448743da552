// The table of cardferry's commands, as git keeps its commands[]: a name, a
// summary for --help, and the command's maker. Each command is one file,
// cli/command_NAME.cc; adding one is that file and one row.
#ifndef CLI_COMMANDS_H_
#define CLI_COMMANDS_H_

#include <memory>

#include "cli/command.h"

namespace card_ferry::cli {

struct CommandEntry {
  const char* name;
  const char* summary;
  std::unique_ptr<Command> (*make)();
};

// In the order that --help lists them.
extern const CommandEntry kCommands[];
extern const std::size_t kCommandCount;

}  // namespace card_ferry::cli

#endif  // CLI_COMMANDS_H_

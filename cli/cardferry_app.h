// The cardferry command line: its commands (cli/commands.cc), their options
// and the exit status, apart from the platform's entry point so that it
// runs the same on Linux and Windows.
#ifndef CLI_CARDFERRY_APP_H_
#define CLI_CARDFERRY_APP_H_

#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

// Runs cardferry with args (args[0] is the program's name) and gives its
// exit status. Paths in args are in the file system's encoding (UTF-8 on
// Linux, the ANSI code page on Windows), and are printed as given.
int RunCardFerry(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                 std::ostream& err);

}  // namespace card_ferry::cli

#endif  // CLI_CARDFERRY_APP_H_

// The convert command of cardferry: each named card into one target format,
// its card image byte for byte in the target's container, through the same
// safe write as the four programs.
#ifndef CLI_CONVERT_FILES_H_
#define CLI_CONVERT_FILES_H_

#include <ostream>
#include <string>
#include <vector>

#include "card_containers/card_containers.h"
#include "platform/file_system.h"

namespace card_ferry::cli {

struct ConvertRequest {
  FormatChoice target;  // a format that cardferry writes
  std::vector<std::string> sources;
  std::string out_dir;   // empty: each output goes beside its source
  std::string out_file;  // the one output's path; only with one source
  bool force = false;    // replace an existing output
};

// Converts every source in turn, writing one line for each: "SOURCE ->
// TARGET" on out, or "cardferry: PATH: what went wrong" on err. A failed file
// leaves nothing behind and does not stop the others. True when all worked.
bool ConvertFiles(const ConvertRequest& request, FileSystem& fs, std::ostream& out,
                  std::ostream& err);

}  // namespace card_ferry::cli

#endif  // CLI_CONVERT_FILES_H_

// The check command of cardferry: reads each named card and says what is on
// it and what looks wrong. It never writes anything.
#ifndef CLI_CHECK_FILES_H_
#define CLI_CHECK_FILES_H_

#include <ostream>
#include <string>
#include <vector>

#include "card_containers/card_file.h"
#include "platform/file_system.h"
#include "memory_card/card_check.h"

namespace card_ferry::cli {

// The report on one card, as lines that end in '\n': a line naming the
// file, its container, its size and what follows the header, indented lines
// for the container's notes, the directory, the saves, the blocks and each
// warning, and a last line with the verdict. The check is of file's image.
std::string FormatCheckReport(const std::string& path, const CardFile& file,
                              const CardCheck& check);

// The blocks of a chain in a few words: "4", "1-3", or "6, 5" for a chain
// out of order; and the same after "block " or "blocks ".
std::string BlockList(const std::vector<int>& blocks);
std::string BlocksText(const std::vector<int>& blocks);

// Reports on every file in turn on out; a file that cannot be read gets one
// line on err. True when every file was read and no warning was found.
bool CheckFiles(const std::vector<std::string>& paths, FileSystem& fs, std::ostream& out,
                std::ostream& err);

}  // namespace card_ferry::cli

#endif  // CLI_CHECK_FILES_H_

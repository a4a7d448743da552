// Whether a path names a folder, asked of the platform.
#ifndef CLI_FOLDER_H_
#define CLI_FOLDER_H_

#include <string>

namespace card_ferry::cli {

// True when path names an existing folder (a directory).
bool IsFolder(const std::string& path);

}  // namespace card_ferry::cli

#endif  // CLI_FOLDER_H_

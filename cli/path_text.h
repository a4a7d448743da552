// The little that cardferry needs to know about paths, as texts: nothing
// here touches the file system.
#ifndef CLI_PATH_TEXT_H_
#define CLI_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace card_ferry::cli {

// The last part of the path, after its last separator ('/', and on Windows
// also '\' and the ':' of a drive).
std::string FileNameOf(const std::string& path);

// name inside folder, with the platform's separator between them unless
// folder already ends with one.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace card_ferry::cli

#endif  // CLI_PATH_TEXT_H_

#include "cli/path_text.h"

namespace card_ferry::cli {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
constexpr char kPreferredSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kPreferredSeparator = '/';
#endif

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || kSeparators.find(folder.back()) != std::string_view::npos) {
    return folder + name;
  }
  return folder + kPreferredSeparator + name;
}

}  // namespace card_ferry::cli

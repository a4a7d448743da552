// The icons command of cardferry: each save's icon from its title frame, as
// a PNG file named after the save.
#ifndef CLI_ICON_FILES_H_
#define CLI_ICON_FILES_H_

#include <ostream>
#include <string>

#include "platform/file_system.h"

namespace card_ferry::cli {

inline constexpr int kDefaultIconScale = 4;
inline constexpr int kMaxIconScale = 16;

struct IconsRequest {
  std::string card;
  std::string out_dir;  // empty: the current folder
  int scale = kDefaultIconScale;
  bool force = false;  // replace PNG files that exist already
};

// Writes one PNG for each save in use: its icon's frames side by side, each
// pixel scale x scale, transparent where the icon is. One line for each on
// out ("CARD block N -> FILE"), or on err for a save without an icon or a
// file that could not be written. True when every save's icon was written.
bool WriteIcons(const IconsRequest& request, FileSystem& fs, std::ostream& out, std::ostream& err);

}  // namespace card_ferry::cli

#endif  // CLI_ICON_FILES_H_

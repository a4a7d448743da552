#include "card_commands/path_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "memory_card/card_wording.h"
#include "platform/ascii_case.h"

namespace card_ferry {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
constexpr char kPreferredSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kPreferredSeparator = '/';
#endif

// Whether Windows opens the name as a device rather than a file. It looks
// at the part before the first '.', whatever follows (any extension), with
// the spaces at its end dropped ("CON .x" is CON); letter case aside. The
// ports go from 0 to 9 and take the superscripts 1 to 3 as well, in UTF-8
// (the code page of cardferry's manifest) and in Windows-1252.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                               "nul", "conin$", "conout$"};
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() < 4 || !(EqualsIgnoringAsciiCase(base.substr(0, 3), "com") ||
                           EqualsIgnoringAsciiCase(base.substr(0, 3), "lpt"))) {
    return false;
  }
  static constexpr std::array<std::string_view, 6> kSuperscripts = {
      "\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xB9", "\xB2", "\xB3"};
  const std::string_view number = base.substr(3);
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  return std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace

std::string FileNameForSave(std::string_view save_name) {
  static constexpr std::string_view kNotInNames = "\\/:*?\"<>|";
  std::string name(save_name);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
        kNotInNames.find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  if (name.empty()) return "save";
  if (name.front() == '.') name.front() = '_';
  if (name.back() == '.' || name.back() == ' ') name.back() = '_';
  if (IsDeviceName(name)) name.insert(name.begin(), '_');
  return name;
}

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

namespace {

// The code points of a UTF-8 text, or nothing when it is no UTF-8: an
// ill-formed sequence, an overlong one, a surrogate or beyond U+10FFFF.
std::optional<std::vector<std::uint32_t>> CodePoints(const std::string& text) {
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

bool IsAsciiLetterOrDigit(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string> ShellWord(const std::string& path) {
  const std::optional<std::vector<std::uint32_t>> points = CodePoints(path);
  if (!points) return std::nullopt;
  // Control characters, C0 and C1 alike: never shown to a terminal as they are.
  const auto control = [](std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
  if (std::any_of(points->begin(), points->end(), control)) return std::nullopt;
#ifdef _WIN32
  static constexpr std::string_view kPlain = "_-.\\/:";
  const auto unsafe = [](std::uint32_t c) {
    return c == '%' || c == '!' || c == '$' || c == '`' || c == '"' ||
           (c >= 0x2018 && c <= 0x201E);  // the typographic quotation marks
  };
  if (std::any_of(points->begin(), points->end(), unsafe)) return std::nullopt;
#else
  static constexpr std::string_view kPlain = "_-./:+,@";
#endif
  const bool plain =
      !path.empty() && std::all_of(points->begin(), points->end(), [](std::uint32_t c) {
        return IsAsciiLetterOrDigit(c) ||
               (c < 0x80 && kPlain.find(static_cast<char>(c)) != kPlain.npos);
      });
  if (plain) return path;
#ifdef _WIN32
  return "\"" + path + "\"";
#else
  std::string word = "'";
  for (char c : path) {
    if (c == '\'' || c == '\\') {
      word += "'\\";
      word += c;
      word += "'";
    } else {
      word += c;
    }
  }
  return word + "'";
#endif
}

std::optional<std::string> RestoreCommand(const std::string& path, int first_block) {
  const bool dash = !path.empty() && path.front() == '-';
#ifdef _WIN32
  const std::optional<std::string> word = ShellWord(dash ? ".\\" + path : path);
  const std::string before_word;
#else
  const std::optional<std::string> word = ShellWord(path);
  const std::string before_word = dash ? "-- " : "";
#endif
  if (!word) return std::nullopt;
  return "cardferry restore " + before_word + *word + " " + std::to_string(first_block);
}

}  // namespace card_ferry

// Letter case of ASCII only. Paths and names here are in the ANSI code page
// or UTF-8, so only the 26 ASCII letters are folded: a byte of a multi-byte
// character never compares equal to one of them.
#ifndef PLATFORM_ASCII_CASE_H_
#define PLATFORM_ASCII_CASE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace card_ferry {

// The lower-case letter for an ASCII capital; any other byte as it is.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// True when a and b are the same but for the case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The text with every ASCII capital made small.
inline std::string FoldedAscii(std::string text) {
  for (char& c : text) c = FoldAscii(c);
  return text;
}

}  // namespace card_ferry

#endif  // PLATFORM_ASCII_CASE_H_

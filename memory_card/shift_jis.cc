#include "memory_card/shift_jis.h"

#include <algorithm>

#include "memory_card/card_text.h"
#include "memory_card/code_page_932.h"

namespace card_ferry {
namespace {

// The two-byte characters of Shift-JIS begin with 81h-9Fh or E0h-FCh and go
// on with 40h-7Eh or 80h-FCh; A1h-DFh are the half-width katakana.
bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool IsHalfWidthKatakana(std::uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// The code point of the UTF-8 character that starts at text[at], which the
// converter wrote and so is well formed.
char32_t CodePointAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(text[at + i]) & 0xFF; };
  const char32_t first = byte(0);
  if (first < 0x80) return first;
  if (first < 0xE0) return (first & 0x1F) << 6 | (byte(1) & 0x3F);
  if (first < 0xF0) return (first & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
  return (first & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

// Characters that would steer a terminal, show as nothing or stand for an
// unknown character are no use to a person looking for a title.
bool IsShowable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xE000 && c <= 0xF8FF) && c != 0xFFFD;
}

void TrimTrailingBlanks(std::string* text) {
  static const std::string kFullWidthSpace = "\xE3\x80\x80";  // U+3000
  for (;;) {
    if (!text->empty() && text->back() == ' ') {
      text->pop_back();
    } else if (text->size() >= kFullWidthSpace.size() &&
               text->compare(text->size() - kFullWidthSpace.size(), kFullWidthSpace.size(),
                             kFullWidthSpace) == 0) {
      text->resize(text->size() - kFullWidthSpace.size());
    } else {
      return;
    }
  }
}

}  // namespace

std::string DecodeShiftJis(const std::uint8_t* bytes, std::size_t n) {
  n = static_cast<std::size_t>(std::find(bytes, bytes + n, 0) - bytes);
  CodePage932 code_page;
  std::string text;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = bytes[i];
    if (IsPrintableAscii(b)) {
      text += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (IsLeadByte(b) && i + 1 < n && IsTrailByte(bytes[i + 1])) {
      length = 2;
    } else if (IsHalfWidthKatakana(b)) {
      length = 1;
    }
    const std::size_t before = text.size();
    if (length > 0 && code_page.AppendUtf8(bytes + i, length, &text) && text.size() > before &&
        IsShowable(CodePointAt(text, before))) {
      i += length;
      continue;
    }
    // Not a character: a lead byte without its second byte is one escape,
    // and what follows it is read afresh.
    text.resize(before);
    length = std::max<std::size_t>(length, 1);
    for (std::size_t k = 0; k < length; ++k) AppendEscaped(bytes[i + k], &text);
    i += length;
  }
  TrimTrailingBlanks(&text);
  return text;
}

}  // namespace card_ferry

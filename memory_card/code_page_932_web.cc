// Code page 932 in the browser (the WebAssembly build of web/): the
// browser's own TextDecoder for "shift_jis", which the Encoding Standard
// defines as the Shift-JIS of Japanese Windows, code page 932. emscripten's
// C library has no such code page (its iconv's SHIFT_JIS is a different
// table), and the browser's decoder costs the module no tables at all.
#include <emscripten.h>

#include "memory_card/code_page_932.h"

namespace card_ferry {
namespace {

// Makes the decoder once for the module; 0 when this browser (or Node
// without its full ICU) has no decoder for "shift_jis".
// clang-format off
EM_JS(int, card_ferry_code_page_932_open, (), {
  if (Module.cardFerryShiftJis === undefined) {
    try {
      Module.cardFerryShiftJis = new TextDecoder("shift_jis", {fatal: true});
      Module.cardFerryUtf8 = new TextEncoder();
    } catch (e) {
      Module.cardFerryShiftJis = null;
    }
  }
  return Module.cardFerryShiftJis ? 1 : 0;
});
// clang-format on

// Decodes the n bytes at bytes as one fatal decode and writes the UTF-8 to
// out (room for out_size bytes). The number of bytes written, or -1 when the
// code page has no character for the bytes or there is no room.
// clang-format off
EM_JS(int, card_ferry_code_page_932_to_utf8,
      (const std::uint8_t* bytes, std::size_t n, char* out, std::size_t out_size), {
  var text;
  try {
    text = Module.cardFerryShiftJis.decode(HEAPU8.slice(bytes, bytes + n));
  } catch (e) {
    return -1;
  }
  var target = HEAPU8.subarray(out, out + out_size);
  var result = Module.cardFerryUtf8.encodeInto(text, target);
  return result.read === text.length ? result.written : -1;
});
// clang-format on

}  // namespace

// converter_ only says whether there is a decoder; the decoder itself is
// the module's, in JavaScript.
CodePage932::CodePage932()
    : converter_(card_ferry_code_page_932_open() ? this : nullptr) {}

CodePage932::~CodePage932() = default;

bool CodePage932::AppendUtf8(const std::uint8_t* bytes, std::size_t n, std::string* utf8) {
  // Without a decoder every character stays undecoded, and so shows as
  // escapes, as on a C library without its code pages.
  if (!converter_) return false;
  char buffer[16];  // one character of this code page is at most 3 bytes of UTF-8
  const int written = card_ferry_code_page_932_to_utf8(bytes, n, buffer, sizeof buffer);
  if (written < 0) return false;
  utf8->append(buffer, static_cast<std::size_t>(written));
  return true;
}

}  // namespace card_ferry

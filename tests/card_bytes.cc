#include "tests/card_bytes.h"

#include <algorithm>
#include <iterator>

namespace card_ferry::testing {

CardImage CardBytes(std::size_t size) {
  CardImage bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  if (size > 0) bytes[0] = 'M';
  if (size > 1) bytes[1] = 'C';
  return bytes;
}

CardImage TextBytes(const std::string& text) { return CardImage(text.begin(), text.end()); }

CardImage DocumentedVgsHeader() {
  CardImage header(64, 0x00);
  const std::uint8_t start[] = {
      'V', 'g', 's', 'M',  // the magic
      1,   0,   0,   0,    // 1
      1,   0,   0,   0,    // 1
      1,   0,   0,   0,    // 1
      0,   2,   0,   0,    // 512
  };
  std::copy(std::begin(start), std::end(start), header.begin());
  return header;
}

CardImage Concat(const CardImage& a, const CardImage& b) {
  CardImage joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

}  // namespace card_ferry::testing

// A plain buffer of bytes: the whole content of a file as read, or as it is
// to be written. What the bytes mean (a card, a header, a PNG) is for the
// layers above to say.
#ifndef PLATFORM_BYTES_H_
#define PLATFORM_BYTES_H_

#include <cstdint>
#include <vector>

namespace card_ferry {

using Bytes = std::vector<std::uint8_t>;

}  // namespace card_ferry

#endif  // PLATFORM_BYTES_H_

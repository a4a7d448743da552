// Shared by the platform file systems: the allocation and the read loop of
// ReadWholeFile, which only the system call differs in.
#ifndef CARD_CONVERSION_READ_EXACTLY_H_
#define CARD_CONVERSION_READ_EXACTLY_H_

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "card_conversion/card_image.h"

namespace card_ferry {

// Reads exactly length bytes into *image, with spare_capacity more reserved
// behind them. read_some(buffer, n) reads at most n bytes and gives how many
// it read: 0 when the file ends early, negative on an error. False when the
// file cannot be held in memory or yields fewer than length bytes; *image is
// then untouched.
template <typename ReadSome>
bool ReadExactly(std::uint64_t length, std::size_t spare_capacity, ReadSome read_some,
                 CardImage* image) {
  if (length > std::numeric_limits<std::size_t>::max() - spare_capacity) return false;
  try {
    CardImage bytes;
    bytes.reserve(static_cast<std::size_t>(length) + spare_capacity);
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto got = read_some(bytes.data() + done, bytes.size() - done);
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    *image = std::move(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // a 32-bit process runs out of address space near 1 GiB
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace card_ferry

#endif  // CARD_CONVERSION_READ_EXACTLY_H_

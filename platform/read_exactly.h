// Shared by the platform file systems: the allocation and the read loop of
// ReadWholeFile, which only the system call differs in.
#ifndef PLATFORM_READ_EXACTLY_H_
#define PLATFORM_READ_EXACTLY_H_

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/bytes.h"
#include "platform/status.h"

namespace card_ferry {

// Reads exactly length bytes into *bytes, with spare_capacity more reserved
// behind them. read_some(buffer, n, &got) reads at most n bytes and sets got
// to how many it read, 0 when the file ends early; it gives the system's
// Status. Fails with kTooLarge when the file cannot be held in memory and
// kShortRead when it yields fewer than length bytes; *bytes is then
// untouched.
template <typename ReadSome>
Status ReadExactly(std::uint64_t length, std::size_t spare_capacity, ReadSome read_some,
                   Bytes* bytes) {
  if (length > std::numeric_limits<std::size_t>::max() - spare_capacity) {
    return Status(FileError::kTooLarge);
  }
  try {
    Bytes read;
    read.reserve(static_cast<std::size_t>(length) + spare_capacity);
    read.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < read.size()) {
      std::size_t got = 0;
      if (Status status = read_some(read.data() + done, read.size() - done, &got); !status.ok()) {
        return status;
      }
      if (got == 0) return Status(FileError::kShortRead);
      done += got;
    }
    *bytes = std::move(read);
    return Status();
  } catch (const std::bad_alloc&) {
    return Status(FileError::kTooLarge);  // a 32-bit process runs out of address space near 1 GiB
  } catch (const std::length_error&) {
    return Status(FileError::kTooLarge);
  }
}

}  // namespace card_ferry

#endif  // PLATFORM_READ_EXACTLY_H_

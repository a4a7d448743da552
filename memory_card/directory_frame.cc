#include "memory_card/directory_frame.h"

#include <algorithm>

namespace card_ferry {

std::uint8_t XorOf(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x = static_cast<std::uint8_t>(x ^ bytes[i]);
  return x;
}

void SealFrame(std::uint8_t* frame) { frame[kFrameSize - 1] = XorOf(frame, kFrameSize - 1); }

std::string DirectoryName(const std::uint8_t* frame) {
  const std::uint8_t* name = frame + kNameOffset;
  return std::string(name, std::find(name, name + kNameSize, 0));
}

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void WriteLe32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WriteLe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace card_ferry

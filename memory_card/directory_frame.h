// The frames of the header block (block 0): the directory frame of each
// data block, and the checksum that every header frame ends with.
//
// A directory frame: bytes 00h-03h the block's allocation state (a
// BlockState, then three zeros); 04h-07h the save's size in bytes and
// 0Ah-1Eh its name, ASCII ended by 00h (both in the first block's frame
// only, zero in the others); 08h-09h the save's next block minus 1, FFFFh
// for none; 1Fh-7Eh zero; 7Fh the checksum. Numbers are little-endian.
#ifndef MEMORY_CARD_DIRECTORY_FRAME_H_
#define MEMORY_CARD_DIRECTORY_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_card/card_layout.h"

namespace card_ferry {

inline constexpr std::size_t kStateOffset = 0x00;
inline constexpr std::size_t kSizeOffset = 0x04;
inline constexpr std::size_t kNextOffset = 0x08;
inline constexpr std::size_t kNameOffset = 0x0A;
inline constexpr std::size_t kNameSize = 0x1F - kNameOffset;  // 0x0A to 0x1E, 00h included
inline constexpr std::size_t kMaxNameLength = kNameSize - 1;  // 20 characters
inline constexpr std::uint16_t kNoNextBlock = 0xFFFF;

// The XOR of n bytes.
std::uint8_t XorOf(const std::uint8_t* bytes, std::size_t n);

// Sets the last of the frame's 128 bytes so that all of them XOR to zero.
void SealFrame(std::uint8_t* frame);

// The directory frame of a data block (1 to 15) inside a card image.
inline const std::uint8_t* DirectoryFrameOf(const CardImage& card, int block) {
  return card.data() + FrameOffset(block);
}
inline std::uint8_t* DirectoryFrameOf(CardImage* card, int block) {
  return card->data() + FrameOffset(block);
}

// The name bytes of a directory frame, up to its 00h (or the whole field
// when it has none), as they are.
std::string DirectoryName(const std::uint8_t* frame);

std::uint32_t ReadLe32(const std::uint8_t* bytes);
std::uint16_t ReadLe16(const std::uint8_t* bytes);
void WriteLe32(std::uint8_t* bytes, std::uint32_t value);
void WriteLe16(std::uint8_t* bytes, std::uint16_t value);

}  // namespace card_ferry

#endif  // MEMORY_CARD_DIRECTORY_FRAME_H_

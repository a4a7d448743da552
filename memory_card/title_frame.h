// The frames at the start of a save's first block, which the console's
// card menu shows: the title frame, then one to three icon frames.
//
// Title frame: bytes 00h-01h "SC"; 02h the icon flag, 11h, 12h or 13h for an
// icon of 1, 2 or 3 frames (the console does not list a save with any other
// value); 03h the save's number of blocks, 1 to 15; 04h-43h the title in
// Shift-JIS, padded with 00h; 60h-7Fh the icon's palette, 16 colours of 16
// bits (little-endian; bits 0-4 red, 5-9 green, 10-14 blue; 0000h is
// transparent). Icon frames: 16 x 16 pixels of 4 bits, row by row from the
// top, two pixels a byte with the left one in the low 4 bits.
#ifndef MEMORY_CARD_TITLE_FRAME_H_
#define MEMORY_CARD_TITLE_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_card/card_layout.h"

namespace card_ferry {

inline constexpr int kIconSize = 16;  // pixels across and down
inline constexpr int kMaxIconFrames = 3;
inline constexpr std::size_t kTitleFrameSize = 128;

struct TitleFrame {
  bool has_magic = false;  // begins with "SC"
  std::uint8_t icon_flag = 0;
  std::uint8_t block_count = 0;
  std::string title;  // as DecodeShiftJis gives it
  Bytes title_bytes;  // the title field as stored, up to its first 00h

  // 1 to 3; 0 when the icon flag is none of 11h, 12h and 13h.
  int IconFrames() const;
};

// Reads the 128 bytes of a title frame.
TitleFrame ReadTitleFrame(const std::uint8_t* frame);

// Pixels of 4 bytes each (red, green, blue, alpha), row by row from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The icon's frames side by side, in the colours of the title frame's
// palette, each pixel made scale x scale pixels. block holds the title frame
// and the icon frames: at least 128 x (1 + frames) bytes. frames is 1 to 3
// and scale at least 1.
RgbaImage DecodeIcon(const std::uint8_t* block, int frames, int scale);

}  // namespace card_ferry

#endif  // MEMORY_CARD_TITLE_FRAME_H_

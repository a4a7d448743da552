#include "memory_card/title_frame.h"

#include <algorithm>
#include <array>

#include "memory_card/shift_jis.h"

namespace card_ferry {
namespace {

constexpr std::size_t kIconFlag = 0x02;
constexpr std::size_t kBlockCount = 0x03;
constexpr std::size_t kTitle = 0x04;
constexpr std::size_t kTitleSize = 0x44 - kTitle;  // 64 bytes, 32 full-width characters
constexpr std::size_t kPalette = 0x60;
constexpr int kPaletteColours = 16;
constexpr std::size_t kIconFrameSize = 128;
constexpr int kBytesPerRow = kIconSize / 2;

// 5 bits of a colour to 8, so that 31 becomes 255.
std::uint8_t Widen(unsigned five_bits) {
  return static_cast<std::uint8_t>(five_bits << 3 | five_bits >> 2);
}

using Rgba = std::array<std::uint8_t, 4>;

// The menu draws icons without semi-transparency, so only 0000h is see-through
// and bit 15 changes nothing else (8000h is solid black).
std::array<Rgba, kPaletteColours> ReadPalette(const std::uint8_t* frame) {
  std::array<Rgba, kPaletteColours> palette;
  for (int i = 0; i < kPaletteColours; ++i) {
    const std::uint8_t* entry = frame + kPalette + 2 * static_cast<std::size_t>(i);
    const unsigned colour = entry[0] | unsigned{entry[1]} << 8;
    if (colour == 0) {
      palette[static_cast<std::size_t>(i)] = {0, 0, 0, 0};
    } else {
      palette[static_cast<std::size_t>(i)] = {Widen(colour & 0x1F), Widen(colour >> 5 & 0x1F),
                                              Widen(colour >> 10 & 0x1F), 0xFF};
    }
  }
  return palette;
}

}  // namespace

int TitleFrame::IconFrames() const {
  return icon_flag >= 0x11 && icon_flag <= 0x10 + kMaxIconFrames ? icon_flag - 0x10 : 0;
}

TitleFrame ReadTitleFrame(const std::uint8_t* frame) {
  TitleFrame title;
  title.has_magic = BeginsWithMark(frame, kTitleFrameMark);
  title.icon_flag = frame[kIconFlag];
  title.block_count = frame[kBlockCount];
  title.title = DecodeShiftJis(frame + kTitle, kTitleSize);
  title.title_bytes.assign(frame + kTitle,
                           std::find(frame + kTitle, frame + kTitle + kTitleSize, 0));
  return title;
}

RgbaImage DecodeIcon(const std::uint8_t* block, int frames, int scale) {
  const std::array<Rgba, kPaletteColours> palette = ReadPalette(block);
  RgbaImage image;
  image.width = kIconSize * frames * scale;
  image.height = kIconSize * scale;
  image.pixels.reserve(static_cast<std::size_t>(image.width * image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int frame = x / scale / kIconSize;
      const int icon_x = x / scale % kIconSize;
      const int icon_y = y / scale;
      const std::uint8_t pair =
          block[kTitleFrameSize + static_cast<std::size_t>(frame) * kIconFrameSize +
                static_cast<std::size_t>(icon_y * kBytesPerRow + icon_x / 2)];
      const Rgba& colour = palette[icon_x % 2 == 0 ? pair & 0x0F : pair >> 4];
      image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    }
  }
  return image;
}

}  // namespace card_ferry

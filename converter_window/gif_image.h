// Decodes the GIF pictures that the converter window shows: the three card
// format pictures are GIF files, and Windows has no GIF loader in user32, so
// the window turns them into 32-bit pixels itself. Kept free of Windows
// headers so that it builds and is tested on any platform.

#ifndef CONVERTER_WINDOW_GIF_IMAGE_H_
#define CONVERTER_WINDOW_GIF_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace card_ferry {

// A decoded picture of the size of the GIF's logical screen.
struct GifImage {
  int width = 0;
  int height = 0;
  // width * height pixels, row-major, top row first. Each is 0xAARRGGBB:
  // AA = 0xFF for an opaque pixel; a transparent pixel (the transparent
  // colour, or a pixel outside the image frame) is 0x00000000.
  std::vector<std::uint32_t> pixels;
};

// Decodes the first image of a GIF87a or GIF89a file held in
// [data, data + size). The caller keeps the bytes; nothing refers to them
// after the call. Gives nullopt when the bytes are not a complete,
// well-formed GIF file (the whole file is checked up to its trailer), when
// its logical screen is empty, or when the screen is too large to be one of
// the window's pictures (more than 2^24 pixels).
// Safe on arbitrary bytes: it never reads outside the given range.
std::optional<GifImage> DecodeGif(const std::uint8_t* data, std::size_t size);

}  // namespace card_ferry

#endif  // CONVERTER_WINDOW_GIF_IMAGE_H_

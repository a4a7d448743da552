// A GIF picture decoded by Windows' own imaging component, so that what the
// programs draw is compared with an independent reading of the same file.
#ifndef TESTS_E2E_REFERENCE_PICTURE_H_
#define TESTS_E2E_REFERENCE_PICTURE_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace card_ferry::e2e {

struct ReferencePicture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> colours;  // row by row
  std::vector<bool> transparent;

  COLORREF At(int x, int y) const { return colours[Index(x, y)]; }
  bool IsTransparent(int x, int y) const { return transparent[Index(x, y)]; }
  // What a pixel must look like drawn on a background of the given colour.
  COLORREF OnBackground(int x, int y, COLORREF background) const {
    return IsTransparent(x, y) ? background : At(x, y);
  }
  int TransparentCount() const;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};

// The first frame of a GIF file; nothing when it cannot be decoded.
std::optional<ReferencePicture> LoadReferencePicture(const std::wstring& path);

}  // namespace card_ferry::e2e

#endif  // TESTS_E2E_REFERENCE_PICTURE_H_

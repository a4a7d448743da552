#include "card_conversion/conversion_profile.h"

#include <utility>

#include "platform/ascii_case.h"

namespace card_ferry {

bool CheckSource(const ConversionProfile& profile, const CardImage& image) {
  switch (profile.source_test) {
    case SourceTest::kNone:
      return true;
    case SourceTest::kCardSignature:
      return HasCardSignature(image);
    case SourceTest::kVgsHeader:
      return HasVgsHeader(image);
  }
  return false;
}

CardImage ConvertImage(const ConversionProfile& profile, CardImage image) {
  switch (profile.transformation) {
    case Transformation::kCopy:
      break;
    case Transformation::kStripVgsHeader:
      return StripVgsHeader(std::move(image));
    case Transformation::kAddVgsHeader:
      return AddVgsHeader(std::move(image));
  }
  return image;
}

bool HasSourceExtension(const ConversionProfile& profile, std::string_view path) {
  const std::size_t n = profile.source_extension.size();
  return path.size() >= n &&
         EqualsIgnoringAsciiCase(path.substr(path.size() - n), profile.source_extension);
}

std::string ProposeOutputPath(const ConversionProfile& profile, std::string_view source_path) {
  if (HasSourceExtension(profile, source_path)) {
    // Keep the dot and everything before it as typed; replace the letters.
    const std::size_t letters = profile.target_letters.size();
    std::string result(source_path.substr(0, source_path.size() - letters));
    result += profile.target_letters;
    return result;
  }
  std::string result(source_path);
  result += profile.target_extension;
  return result;
}

std::string SaveDefaultFilename(const ConversionProfile& profile, std::string_view proposed_path) {
  return std::string(profile.save_default_filename.empty() ? proposed_path
                                                           : profile.save_default_filename);
}

}  // namespace card_ferry

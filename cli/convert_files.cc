#include "cli/convert_files.h"

#include <array>
#include <optional>
#include <utility>

#include "card_conversion/conversion_profile.h"
#include "cli/path_text.h"

namespace card_ferry::cli {
namespace {

// What a source is, from its bytes and, for a plain card, its extension:
// bleem! and ePSXe / PSEmu Pro cards are the same bytes, so only the name
// tells them apart.
enum class SourceKind { kBleemCard, kEpsxeCard, kOtherPlainCard, kVgsCard };

// A conversion is the steps of one or two of the programs in turn, so that
// every direction uses their tests, transformations and output names. Two
// steps go through the ePSXe / PSEmu Pro format, as a person with the
// programs would. A pair that is missing here is a card already in the
// target format.
struct Route {
  SourceKind from;
  CardFormat to;
  std::array<const ConversionProfile*, 2> steps;
};

// clang-format off
constexpr Route kRoutes[] = {
    {SourceKind::kBleemCard,      CardFormat::kEpsxe, {&kMarlune, nullptr}},
    {SourceKind::kBleemCard,      CardFormat::kVgs,   {&kMarlune, &kTandrik}},
    {SourceKind::kEpsxeCard,      CardFormat::kBleem, {&kQuistor, nullptr}},
    {SourceKind::kEpsxeCard,      CardFormat::kVgs,   {&kTandrik, nullptr}},
    {SourceKind::kOtherPlainCard, CardFormat::kEpsxe, {&kMarlune, nullptr}},
    {SourceKind::kOtherPlainCard, CardFormat::kBleem, {&kQuistor, nullptr}},
    {SourceKind::kOtherPlainCard, CardFormat::kVgs,   {&kTandrik, nullptr}},
    {SourceKind::kVgsCard,        CardFormat::kEpsxe, {&kSorrimel, nullptr}},
    {SourceKind::kVgsCard,        CardFormat::kBleem, {&kSorrimel, &kQuistor}},
};
// clang-format on

std::optional<SourceKind> KindOf(const std::string& path, const CardImage& image) {
  if (HasVgsHeader(image)) return SourceKind::kVgsCard;
  if (!HasCardSignature(image)) return std::nullopt;
  if (HasSourceExtension(kMarlune, path)) return SourceKind::kBleemCard;
  if (HasSourceExtension(kQuistor, path)) return SourceKind::kEpsxeCard;
  return SourceKind::kOtherPlainCard;
}

const Route* FindRoute(SourceKind from, CardFormat to) {
  for (const Route& route : kRoutes) {
    if (route.from == from && route.to == to) return &route;
  }
  return nullptr;
}

std::string_view FormatName(CardFormat format) {
  switch (format) {
    case CardFormat::kBleem:
      return "bleem!";
    case CardFormat::kEpsxe:
      return "ePSXe / PSEmu Pro";
    case CardFormat::kVgs:
      return "VGS";
  }
  return "";
}

class FileConverter {
 public:
  FileConverter(const ConvertRequest& request, FileSystem& fs, std::ostream& out, std::ostream& err)
      : request_(request), fs_(fs), out_(out), err_(err) {}

  bool Convert(const std::string& source) {
    const std::optional<std::uint64_t> length = fs_.FileLength(source);
    if (!length) return Fail(source, "There is no such file.");
    if (*length == 0) return Fail(source, "File is empty.");

    // Room for a VGS header is reserved, so that adding one needs no second
    // buffer the size of the card.
    CardImage image;
    if (!fs_.ReadWholeFile(source, kVgsHeaderSize, &image)) {
      return Fail(source, "File could not be read.");
    }
    // The source must be a card of one of the formats, whatever the target.
    const std::optional<SourceKind> kind = KindOf(source, image);
    if (!kind) return Fail(source, "File is in a wrong format.");
    const Route* route = FindRoute(*kind, request_.target);
    if (!route) {
      return Fail(source, "File is already in the " + std::string(FormatName(request_.target)) +
                              " format.");
    }

    std::string proposed = source;
    for (const ConversionProfile* step : route->steps) {
      if (!step) break;
      if (!CheckSource(*step, image)) return Fail(source, "File is in a wrong format.");
      image = ConvertImage(*step, std::move(image));
      proposed = ProposeOutputPath(*step, proposed);
    }
    const std::string target = TargetPath(proposed);

    // The question and the write are two steps, so a file that appears in
    // between is replaced; the safe write still never leaves a torn file.
    if (!request_.force && fs_.FileLength(target)) {
      return Fail(target, "File exists; give --force to replace it.");
    }
    // The source has been read whole, so the target may be the source itself.
    if (!WriteFileSafely(fs_, target, image)) return Fail(target, "File could not be written.");
    out_ << source << " -> " << target << std::endl;
    return true;
  }

 private:
  std::string TargetPath(const std::string& proposed) const {
    if (!request_.out_file.empty()) return request_.out_file;
    if (!request_.out_dir.empty()) return JoinPath(request_.out_dir, FileNameOf(proposed));
    return proposed;
  }

  bool Fail(const std::string& path, const std::string& message) {
    err_ << "cardferry: " << path << ": " << message << std::endl;
    return false;
  }

  const ConvertRequest& request_;
  FileSystem& fs_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

bool ConvertFiles(const ConvertRequest& request, FileSystem& fs, std::ostream& out,
                  std::ostream& err) {
  FileConverter converter(request, fs, out, err);
  bool all_worked = true;
  for (const std::string& source : request.sources) {
    all_worked = converter.Convert(source) && all_worked;
  }
  return all_worked;
}

}  // namespace card_ferry::cli

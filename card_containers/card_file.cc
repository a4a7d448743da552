#include "card_containers/card_file.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace card_ferry {
namespace {

// The DexDrive header, at these offsets:
//   000h 12 bytes  "123-456-STD" and a NUL
//   00Ch  4 bytes  usually zero, in some files meaningless garbage
//   010h  5 bytes  always 00h 00h 01h 00h 01h
//   015h 16 bytes  byte 00h of each of frames 0 to 15: "M", then the
//                  directory's allocation states
//   025h 16 bytes  byte 08h of each of frames 0 to 15: 00h, then the low
//                  bytes of the directory's next-block links
//   035h 11 bytes  usually zero, in some files meaningless garbage
//   040h 15 comments of 100h bytes, padded with 00h, one per data block
constexpr std::size_t kDexDriveFixedOffset = 0x10;
constexpr std::uint8_t kDexDriveFixed[] = {0x00, 0x00, 0x01, 0x00, 0x01};
constexpr std::size_t kDexDriveStatesOffset = 0x15;
constexpr std::size_t kDexDriveLinksOffset = 0x25;
constexpr std::size_t kDexDriveLinkByte = 0x08;
constexpr std::size_t kDexDriveCommentsOffset = 0x40;

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

bool BytesAt(const CardImage& file, std::size_t offset, ConstSpan<std::uint8_t> bytes) {
  return file.size() >= offset && file.size() - offset >= bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool CardMarkAt(const CardImage& file, std::size_t offset) {
  return BytesAt(file, offset, ConstSpan<std::uint8_t>(kCardMark.data(), kCardMark.size()));
}

std::string ByteCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "a DexDrive card"; only for containers with a header.
std::string CardName(const Container& container) {
  return "a " + std::string(container.name) + " card";
}

bool Fits(const Container& container, const CardImage& file) {
  switch (container.recognition) {
    case Recognition::kMagic:
      return file.size() >= container.header_size && BytesAt(file, 0, container.magic);
    case Recognition::kWholeHeader:
      return BytesAt(file, 0, container.magic);
    case Recognition::kMagicAndCardMark:
      return BytesAt(file, 0, container.magic) && CardMarkAt(file, container.header_size);
    case Recognition::kSizeAndCardMark:
      return file.size() == container.header_size + kCardSize &&
             CardMarkAt(file, container.header_size);
  }
  return false;
}

bool AllZero(const CardImage& file, std::size_t n) {
  return file.size() >= n &&
         std::all_of(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n),
                     [](std::uint8_t b) { return b == 0; });
}

bool FitsWithZeroedHeader(const Container& container, const CardImage& file) {
  return container.accepts_zeroed_header && file.size() == container.header_size + kCardSize &&
         AllZero(file, container.header_size) && CardMarkAt(file, container.header_size);
}

// Moves the first header_size bytes of the file into the header; the rest
// stays, in place, as the image.
CardFile Split(const Container* container, CardImage file, std::size_t header_size) {
  CardFile card;
  card.container = container;
  header_size = std::min(header_size, file.size());
  const auto header_end = file.begin() + static_cast<std::ptrdiff_t>(header_size);
  card.header.assign(file.begin(), header_end);
  file.erase(file.begin(), header_end);
  card.image = std::move(file);
  return card;
}

// What the header of a file that fits the container says beyond that.
void AddNotes(CardFile& card, bool zeroed_header) {
  const Container& container = *card.container;
  if (zeroed_header) {
    card.notes.push_back("The " + std::to_string(container.header_size) +
                         "-byte header is all zeros, as in many save archives; the file is taken "
                         "as " +
                         CardName(container) + " by its size and the card after the header.");
    return;
  }
  if (container.id == ContainerId::kPspCard) {
    card.notes.push_back(
        "The header's signature over the card is not checked: only the console can check it.");
  }
  if (container.id != ContainerId::kDexDrive) return;
  if (card.image.size() >= kCardBlocks * kFrameSize) {
    bool copies_match = true;
    for (std::size_t frame = 0; frame < kCardBlocks; ++frame) {
      const std::size_t at = frame * kFrameSize;
      copies_match &=
          card.header[kDexDriveStatesOffset + frame] == card.image[at] &&
          card.header[kDexDriveLinksOffset + frame] == card.image[at + kDexDriveLinkByte];
    }
    if (!copies_match) {
      card.notes.push_back(
          "The header's copy of the directory differs from the card's own; a conversion to a "
          "DexDrive card writes it anew.");
    }
  }
  for (int block = 1; block <= kDataBlocks; ++block) {
    const std::string comment = DexDriveComment(card, block);
    if (!comment.empty()) {
      card.notes.push_back("DexDrive comment on block " + std::to_string(block) + ": \"" + comment +
                           "\".");
    }
  }
}

// Why a file that begins like the container is not one; empty when it does
// not begin like it.
std::string StartProblem(const Container& container, const CardImage& file) {
  const std::string header =
      std::to_string(container.header_size) + "-byte " + std::string(container.name) + " header";
  switch (container.recognition) {
    case Recognition::kWholeHeader: {
      // Its first four bytes, "VgsM" for the VGS header, say what it is meant as.
      const ConstSpan<std::uint8_t> start(container.magic.begin(),
                                          std::min<std::size_t>(4, container.magic.size()));
      if (!BytesAt(file, 0, start)) return "";
      const std::string begins =
          "The file begins with " + QuotedMagic(start) + " like " + CardName(container);
      if (file.size() < container.header_size) {
        return begins + " but is shorter than the " + header + ".";
      }
      const auto differs =
          std::mismatch(container.magic.begin(), container.magic.end(), file.begin()).first;
      return begins + ", but its header differs from the " + std::string(container.name) +
             " header at byte " + Hex(static_cast<unsigned>(differs - container.magic.begin())) +
             ", so it is not taken as one.";
    }
    case Recognition::kMagic:
    case Recognition::kMagicAndCardMark: {
      if (!BytesAt(file, 0, container.magic)) return "";
      const std::string begins =
          "The file begins with " + QuotedMagic(container.magic) + " like " + CardName(container);
      if (file.size() < container.header_size) {
        return begins + " but is shorter than the " + header + ".";
      }
      return begins + ", but no card (\"MC\") follows the " + header + ".";
    }
    case Recognition::kSizeAndCardMark:
      break;  // no magic to begin with
  }
  return "";
}

// Why a file with a card where the container's header would end is not
// one of the container.
std::string CardAfterHeaderProblem(const Container& container, const CardImage& file) {
  std::string why;
  switch (container.recognition) {
    case Recognition::kWholeHeader:
      why = "the bytes before it are not the " + std::string(container.name) + " header";
      break;
    case Recognition::kMagic:
    case Recognition::kMagicAndCardMark:
      why = "the file does not begin with " + QuotedMagic(container.magic);
      if (container.accepts_zeroed_header && AllZero(file, container.header_size)) {
        why = "its header is all zeros, and the file is " + ByteCount(file.size()) + ", not the " +
              std::to_string(container.header_size + kCardSize) + " of " + CardName(container);
      }
      break;
    case Recognition::kSizeAndCardMark:
      why = "the file is " + ByteCount(file.size()) + ", not the " +
            std::to_string(container.header_size + kCardSize) + " of " + CardName(container);
      break;
  }
  return "After its first " + ByteCount(container.header_size) +
         " the file holds what begins like a card (\"MC\"), as " + CardName(container) +
         " does, but " + why + ", so it is not taken as one.";
}

CardImage DexDriveHeader(const CardImage& image, const CardFile* source) {
  CardImage header(kDexDriveHeaderSize, 0x00);
  std::copy(std::begin(kDexDriveMagic), std::end(kDexDriveMagic), header.begin());
  // 00Ch to 00Fh and 035h to 03Fh stay zero: the documentation knows them
  // as "usually zero", and no reader is known to need anything else there.
  std::copy(std::begin(kDexDriveFixed), std::end(kDexDriveFixed),
            header.begin() + kDexDriveFixedOffset);
  for (std::size_t frame = 0; frame < kCardBlocks; ++frame) {
    const std::size_t at = frame * kFrameSize;
    header[kDexDriveStatesOffset + frame] = image[at];
    header[kDexDriveLinksOffset + frame] = image[at + kDexDriveLinkByte];
  }
  if (source && source->container && source->container->id == ContainerId::kDexDrive &&
      source->header.size() == kDexDriveHeaderSize) {
    std::copy(source->header.begin() + kDexDriveCommentsOffset, source->header.end(),
              header.begin() + kDexDriveCommentsOffset);
  }
  return header;
}

}  // namespace

const Container* FindContainer(const CardImage& file) {
  for (const Container& container : kContainers) {
    if (Fits(container, file)) return &container;
  }
  for (const Container& container : kContainers) {
    if (FitsWithZeroedHeader(container, file)) return &container;
  }
  return nullptr;
}

CardFile ReadCardFile(CardImage file) {
  if (const Container* container = FindContainer(file)) {
    const bool zeroed_header = !Fits(*container, file);
    CardFile card = Split(container, std::move(file), container->header_size);
    AddNotes(card, zeroed_header);
    return card;
  }
  // None: when the file looks like one of the containers, the card is read
  // from behind that container's header all the same, so that a check shows
  // what it holds; the problem says why the file is not taken as one.
  for (const Container& container : kContainers) {
    if (container.header_size == 0) continue;
    std::string problem = StartProblem(container, file);
    if (!problem.empty()) {
      CardFile card = Split(nullptr, std::move(file), container.header_size);
      card.problems.push_back(std::move(problem));
      return card;
    }
  }
  for (const Container& container : kContainers) {
    if (container.header_size == 0 || !CardMarkAt(file, container.header_size)) continue;
    std::string problem = CardAfterHeaderProblem(container, file);
    CardFile card = Split(nullptr, std::move(file), container.header_size);
    card.problems.push_back(std::move(problem));
    return card;
  }
  return Split(nullptr, std::move(file), 0);
}

std::string WriteRefusal(const Container& container, const CardImage& image) {
  if (!container.Writable()) return std::string(container.write_refusal);
  if (container.id == ContainerId::kDexDrive && image.size() != kCardSize) {
    return "A DexDrive file holds one whole card of " + std::to_string(kCardSize) +
           " bytes, and this card is " + ByteCount(image.size()) + ".";
  }
  return "";
}

CardImage WrapCard(const Container& container, CardImage image, const CardFile* source) {
  if (!WriteRefusal(container, image).empty()) return {};
  switch (container.id) {
    case ContainerId::kRaw:
      return image;
    case ContainerId::kVgs:
      return AddVgsHeader(std::move(image));
    case ContainerId::kDexDrive: {
      const CardImage header = DexDriveHeader(image, source);
      image.insert(image.begin(), header.begin(), header.end());
      return image;
    }
    case ContainerId::kPspCard:
    case ContainerId::kPlayStationMagazine:
      break;  // refused above
  }
  return {};
}

std::string DexDriveComment(const CardFile& file, int block) {
  if (!file.container || file.container->id != ContainerId::kDexDrive ||
      file.header.size() != kDexDriveHeaderSize || block < 1 || block > kDataBlocks) {
    return "";
  }
  const std::uint8_t* comment = file.header.data() + kDexDriveCommentsOffset +
                                static_cast<std::size_t>(block - 1) * kDexDriveCommentSize;
  return PrintableText(comment, std::find(comment, comment + kDexDriveCommentSize, 0));
}

}  // namespace card_ferry

#include "card_containers/card_file.h"

#include <algorithm>
#include <utility>

#include "memory_card/card_text.h"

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

bool BytesAt(const Bytes& file, std::size_t offset, ConstSpan<std::uint8_t> bytes) {
  return file.size() >= offset && file.size() - offset >= bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool CardMarkAt(const Bytes& file, std::size_t offset) {
  return BytesAt(file, offset, ConstSpan<std::uint8_t>(kCardMark.data(), kCardMark.size()));
}

std::string ByteCount(std::size_t n) { return CountText(n, "byte", "bytes"); }

// "a DexDrive card"; only for containers with a header.
std::string CardName(const Container& container) {
  return "a " + std::string(container.name) + " card";
}

bool Fits(const Container& container, const Bytes& file) {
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

bool AllZero(const Bytes& file, std::size_t n) {
  return file.size() >= n &&
         std::all_of(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n),
                     [](std::uint8_t b) { return b == 0; });
}

bool FitsWithZeroedHeader(const Container& container, const Bytes& file) {
  return container.accepts_zeroed_header && file.size() == container.header_size + kCardSize &&
         AllZero(file, container.header_size) && CardMarkAt(file, container.header_size);
}

// Moves the first header_size bytes of the file into the header; the rest
// stays, in place, as the image.
CardFile Split(const Container* container, Bytes file, std::size_t header_size) {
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
    card.notes.push_back({NoteKind::kZeroedHeader, 0,
                          "The " + std::to_string(container.header_size) +
                              "-byte header is all zeros, as in many save archives; the file is "
                              "taken as " +
                              CardName(container) + " by its size and the card after the header."});
    return;
  }
  if (container.add_notes) container.add_notes(&card);
}

// Why a file that begins like the container is not one; empty when it does
// not begin like it.
std::string StartProblem(const Container& container, const Bytes& file) {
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
             " header at byte " + Hex(static_cast<unsigned>(differs - container.magic.begin()), 2) +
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
std::string CardAfterHeaderProblem(const Container& container, const Bytes& file) {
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

}  // namespace

const Container* FindContainer(const Bytes& file) {
  for (const Container& container : kContainers) {
    if (Fits(container, file)) return &container;
  }
  for (const Container& container : kContainers) {
    if (FitsWithZeroedHeader(container, file)) return &container;
  }
  return nullptr;
}

CardFile SplitCardFile(Bytes file) {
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

Refusal WrapCard(const Container& container, CardImage image, const CardFile* source, Bytes* file) {
  if (!container.Writable()) {
    Refusal refusal(RefusalKind::kContainerNotWritable);
    refusal.text = std::string(container.write_refusal);
    return refusal;
  }
  if (container.make_header) {
    Bytes header;
    if (Refusal refusal = container.make_header(image, source, &header); !refusal.ok()) {
      return refusal;
    }
    // In front of the card without a second buffer when it has the room.
    image.insert(image.begin(), header.begin(), header.end());
  }
  *file = std::move(image);
  return Refusal();
}

Refusal MakeVgsHeader(const CardImage&, const CardFile*, Bytes* header) {
  header->assign(VgsHeader.begin(), VgsHeader.end());
  return Refusal();
}

// The header's copy of the directory: the states and the links' low bytes.
void CopyDexDriveDirectory(const CardImage& image, Bytes* header) {
  for (std::size_t frame = 0; frame < kCardBlocks; ++frame) {
    const std::size_t at = frame * kFrameSize;
    (*header)[kDexDriveStatesOffset + frame] = image[at];
    (*header)[kDexDriveLinksOffset + frame] = image[at + kDexDriveLinkByte];
  }
}

Refusal MakeDexDriveHeader(const CardImage& image, const CardFile* source, Bytes* made) {
  if (image.size() != kCardSize) {
    Refusal refusal(RefusalKind::kDexDriveNeedsWholeCard);
    refusal.size = image.size();
    return refusal;
  }
  Bytes header(kDexDriveHeaderSize, 0x00);
  std::copy(std::begin(kDexDriveMagic), std::end(kDexDriveMagic), header.begin());
  // 00Ch to 00Fh and 035h to 03Fh stay zero: the documentation knows them
  // as "usually zero", and no reader is known to need anything else there.
  std::copy(std::begin(kDexDriveFixed), std::end(kDexDriveFixed),
            header.begin() + kDexDriveFixedOffset);
  CopyDexDriveDirectory(image, &header);
  if (source && source->container && source->container->id == ContainerId::kDexDrive &&
      source->header.size() == kDexDriveHeaderSize) {
    std::copy(source->header.begin() + kDexDriveCommentsOffset, source->header.end(),
              header.begin() + kDexDriveCommentsOffset);
  }
  *made = std::move(header);
  return Refusal();
}

void AddPspCardNotes(CardFile* card) {
  card->notes.push_back(
      {NoteKind::kSignatureNotChecked, 0,
       "The header's signature over the card is not checked: only the console can check it."});
}

void AddDexDriveNotes(CardFile* card) {
  if (card->image.size() >= kCardBlocks * kFrameSize) {
    bool copies_match = true;
    for (std::size_t frame = 0; frame < kCardBlocks; ++frame) {
      const std::size_t at = frame * kFrameSize;
      copies_match &=
          card->header[kDexDriveStatesOffset + frame] == card->image[at] &&
          card->header[kDexDriveLinksOffset + frame] == card->image[at + kDexDriveLinkByte];
    }
    if (!copies_match) {
      card->notes.push_back(
          {NoteKind::kDirectoryCopyDiffers, 0,
           "The header's copy of the directory differs from the card's own; a conversion to a "
           "DexDrive card, and an edit of this one, write it anew."});
    }
  }
  for (int block = 1; block <= kDataBlocks; ++block) {
    const std::string comment = DexDriveComment(*card, block);
    if (!comment.empty()) {
      card->notes.push_back(
          {NoteKind::kComment, block,
           "DexDrive comment on block " + std::to_string(block) + ": \"" + comment + "\"."});
    }
  }
}

Refusal WrapEditedCard(const CardFile& edited, Bytes* file) {
  const bool dexdrive = edited.container && edited.container->id == ContainerId::kDexDrive &&
                        edited.header.size() == kDexDriveHeaderSize;
  if (!dexdrive) return WrapCard(*edited.container, edited.image, &edited, file);
  if (edited.image.size() != kCardSize) {
    Refusal refusal(RefusalKind::kDexDriveNeedsWholeCard);
    refusal.size = edited.image.size();
    return refusal;
  }
  Bytes written = edited.header;
  // Its notes are of the file as it was read.
  const bool zeroed =
      std::any_of(edited.notes.begin(), edited.notes.end(),
                  [](const ContainerNote& note) { return note.kind == NoteKind::kZeroedHeader; });
  if (!zeroed) CopyDexDriveDirectory(edited.image, &written);
  written.insert(written.end(), edited.image.begin(), edited.image.end());
  *file = std::move(written);
  return Refusal();
}

void ClearDexDriveComment(CardFile* card, int block) {
  if (!card->container || card->container->id != ContainerId::kDexDrive ||
      card->header.size() != kDexDriveHeaderSize || block < 1 || block > kDataBlocks) {
    return;
  }
  const auto comment =
      card->header.begin() +
      static_cast<std::ptrdiff_t>(kDexDriveCommentsOffset +
                                  static_cast<std::size_t>(block - 1) * kDexDriveCommentSize);
  std::fill(comment, comment + static_cast<std::ptrdiff_t>(kDexDriveCommentSize), 0);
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

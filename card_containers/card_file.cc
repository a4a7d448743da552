#include "card_containers/card_file.h"

#include <algorithm>
#include <utility>

#include "memory_card/card_text.h"
#include "memory_card/save_edits.h"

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

// A DexDrive card cut after its last block in use (save archives keep many
// so): the file ends after a whole number of blocks, block 0 with the
// directory among them. When the directory gives every block that the file
// lacks as free, the image is made whole with free, formatted blocks; when
// it gives one to a save, that block is noted, and the card stays as short
// as the file.
void CompleteCutCard(CardFile& card) {
  const std::size_t size = card.image.size();
  if (card.container->id != ContainerId::kDexDrive || size >= kCardSize || size < kBlockSize ||
      size % kBlockSize != 0) {
    return;
  }
  const int blocks_in_file = static_cast<int>(size / kBlockSize);
  for (int block = blocks_in_file; block <= kDataBlocks; ++block) {
    if (card.image[FrameOffset(block)] != static_cast<std::uint8_t>(BlockState::kFree)) {
      card.missing_block_of_save = block;
      return;
    }
  }
  card.added_bytes = kCardSize - size;
  card.image.resize(kCardSize, 0x00);
  const std::string missing = blocks_in_file == kDataBlocks
                                  ? BlockName(kDataBlocks)
                                  : "blocks " + std::to_string(blocks_in_file) + " to " +
                                        std::to_string(kDataBlocks);
  card.notes.push_back(
      {NoteKind::kCutCard, 0,
       "The file ends after " + BlockName(blocks_in_file - 1) + ", as DexDrive files in save "
       "archives often do; the card's directory gives " + missing +
           " as free, so they are taken as free, formatted blocks, and the card as a whole one."});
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

// A container that holds one whole card only (DexDrive, PSP / PS Vita).
Refusal RefuseUnlessWhole(const CardImage& image, ContainerId id) {
  if (image.size() == kCardSize) return Refusal();
  Refusal refusal(RefusalKind::kNeedsWholeCard);
  refusal.size = image.size();
  refusal.text = std::string(ContainerOf(id).name);
  return refusal;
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
    CompleteCutCard(card);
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
  if (container.signature &&
      SignFile(&image, *container.signature) != SignatureOutcome::kDone) {
    Refusal refusal(RefusalKind::kSignatureFailed);
    refusal.text = std::string(container.name) + " card";
    return refusal;
  }
  *file = std::move(image);
  return Refusal();
}

Refusal RefuseCutCard(const CardFile& card) {
  if (card.missing_block_of_save == 0) return Refusal();
  Refusal refusal(RefusalKind::kCutCardLacksBlocks);
  refusal.block = card.missing_block_of_save;
  refusal.size = card.image.size();
  return refusal;
}

Bytes FileBytes(const CardFile& card) {
  Bytes file = card.header;
  file.insert(file.end(), card.image.begin(),
              card.image.end() - static_cast<std::ptrdiff_t>(card.added_bytes));
  return file;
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
  if (Refusal refusal = RefuseUnlessWhole(image, ContainerId::kDexDrive); !refusal.ok()) return refusal;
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

Refusal MakePspCardHeader(const CardImage& image, const CardFile* source, Bytes* made) {
  if (Refusal refusal = RefuseUnlessWhole(image, ContainerId::kPspCard); !refusal.ok()) return refusal;
  // A card read from a PSP / PS Vita card keeps its header, and so its seed:
  // the same card always gives the same file. The signature is made anew
  // over the whole file (WrapCard).
  if (source && source->container && source->container->id == ContainerId::kPspCard &&
      source->header.size() == kPspCardHeaderSize) {
    *made = source->header;
    return Refusal();
  }
  Bytes header(kPspCardHeaderSize, 0x00);
  std::copy(std::begin(kPspCardMagic), std::end(kPspCardMagic), header.begin());
  header[4] = static_cast<std::uint8_t>(kPspCardHeaderSize);  // 80h, as 32 bits
  std::copy(kNewFileSeed.begin(), kNewFileSeed.end(),
            header.begin() + static_cast<std::ptrdiff_t>(kPspCardSignature.seed_offset));
  *made = std::move(header);
  return Refusal();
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
  if (Refusal refusal = RefuseUnlessWhole(edited.image, ContainerId::kDexDrive); !refusal.ok()) {
    return refusal;
  }
  // Its notes are of the file as it was read. A header of zeros stays one,
  // unless the edit wrote a comment into it: then it gets the whole header
  // that a DexDrive card needs for that comment to be read.
  const bool zeroed =
      std::any_of(edited.notes.begin(), edited.notes.end(),
                  [](const ContainerNote& note) { return note.kind == NoteKind::kZeroedHeader; });
  const bool still_zeros = std::all_of(edited.header.begin(), edited.header.end(),
                                       [](std::uint8_t b) { return b == 0; });
  if (zeroed && !still_zeros) return WrapCard(*edited.container, edited.image, &edited, file);
  Bytes written = edited.header;
  if (!zeroed) CopyDexDriveDirectory(edited.image, &written);
  written.insert(written.end(), edited.image.begin(), edited.image.end());
  *file = std::move(written);
  return Refusal();
}

void ClearDexDriveComment(CardFile* card, int block) {
  if (!RefuseDexDriveComments(*card).ok() || block < 1 || block > kDataBlocks) return;
  const auto comment =
      card->header.begin() +
      static_cast<std::ptrdiff_t>(kDexDriveCommentsOffset +
                                  static_cast<std::size_t>(block - 1) * kDexDriveCommentSize);
  std::fill(comment, comment + static_cast<std::ptrdiff_t>(kDexDriveCommentSize), 0);
}

Refusal RefuseDexDriveComments(const CardFile& card) {
  if (card.container && card.container->id == ContainerId::kDexDrive &&
      card.header.size() == kDexDriveHeaderSize) {
    return Refusal();
  }
  Refusal refusal(RefusalKind::kNoPlaceForComment);
  if (!card.container) {
    refusal.text = "a file of no known container";
  } else {
    // "a raw card image", "a VGS card"
    refusal.text = card.container->header_size == 0 ? "a " + std::string(card.container->name)
                                                    : CardName(*card.container);
  }
  return refusal;
}

namespace {

// The character that begins at text[at], as a person may see it: a whole
// UTF-8 sequence as it is, any other byte as \xNN.
std::string CharacterAt(const std::string& text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  bool whole = length > 1 && text.size() - at >= length;
  for (std::size_t i = 1; whole && i < length; ++i) {
    whole = (static_cast<std::uint8_t>(text[at + i]) & 0xC0) == 0x80;
  }
  if (whole) return text.substr(at, length);
  std::string shown;
  AppendEscaped(lead, &shown);
  return shown;
}

// Why text is no DexDrive comment; ok when it is one.
Refusal RefuseCommentText(const std::string& text) {
  const auto other = std::find_if(text.begin(), text.end(), [](char c) {
    return !IsPrintableAscii(static_cast<std::uint8_t>(c));
  });
  if (other != text.end()) {
    Refusal refusal(RefusalKind::kCommentNotText);
    refusal.text = CharacterAt(text, static_cast<std::size_t>(other - text.begin()));
    return refusal;
  }
  if (text.size() > kMaxDexDriveCommentLength) {
    Refusal refusal(RefusalKind::kCommentTooLong);
    refusal.size = text.size();
    refusal.count = kMaxDexDriveCommentLength;
    return refusal;
  }
  return Refusal();
}

}  // namespace

Refusal SetDexDriveComment(CardFile* card, int first_block, const std::string& text) {
  if (Refusal refusal = RefuseDexDriveComments(*card); !refusal.ok()) return refusal;
  if (Refusal refusal = RefuseCommentText(text); !refusal.ok()) {
    refusal.block = first_block;
    return refusal;
  }
  const CardCheck check = CheckCard(card->image, CheckDepth::kStructure);
  const CardSave* save = nullptr;
  if (Refusal refusal = FindSaveToEdit(check, first_block, &save); !refusal.ok()) return refusal;
  if (save->deleted && !save->Restorable()) return NotRestorable(*save);
  Bytes comment(kDexDriveCommentSize, 0x00);
  std::copy(text.begin(), text.end(), comment.begin());
  const auto at = card->header.begin() +
                  static_cast<std::ptrdiff_t>(kDexDriveCommentsOffset +
                                              static_cast<std::size_t>(first_block - 1) *
                                                  kDexDriveCommentSize);
  // What the save has already, every one of the 256 bytes, is no change.
  if (std::equal(comment.begin(), comment.end(), at)) {
    Refusal refusal(RefusalKind::kAlreadyCommented);
    refusal.block = first_block;
    refusal.text = text;
    return refusal;
  }
  std::copy(comment.begin(), comment.end(), at);
  return Refusal();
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

#include "card_containers/save_containers.h"

#include <algorithm>

#include "memory_card/card_text.h"
#include "memory_card/directory_frame.h"
#include "platform/ascii_case.h"

namespace card_ferry {
namespace {

constexpr std::size_t kTitleBlockCountOffset = 0x03;
constexpr std::size_t kTitleTextOffset = 0x04;
constexpr std::size_t kTitleTextSize = 0x40;
constexpr std::size_t kMaxTitleLength = kCheatDeviceTitleSize - 1;  // 32 characters
// The region and product code at the start of a save's name: "BASLUS-00958".
constexpr std::size_t kPs3NameCodeLength = 12;

bool IsNameByte(std::uint8_t c) { return IsPrintableAscii(c); }

// The bytes up to the first 00h of at most n.
std::string TextIn(const std::uint8_t* bytes, std::size_t n) {
  return std::string(bytes, std::find(bytes, bytes + n, 0));
}

bool BeginsWithTitleFrame(const Bytes& file, std::size_t offset) {
  return file.size() >= offset + kFrameSize && BeginsWithMark(file.data() + offset, kTitleFrameMark);
}

// The header's size, then 1 to 15 whole blocks.
bool IsHeaderAndBlocks(std::size_t size, std::size_t header) {
  if (size <= header || (size - header) % kBlockSize != 0) return false;
  return (size - header) / kBlockSize <= static_cast<std::size_t>(kDataBlocks);
}

// A name of 1 to 20 printable bytes ended by 00h at the start of the file.
bool BeginsWithName(const Bytes& file) {
  const auto end =
      file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), kCheatDeviceNameSize));
  const auto nul = std::find(file.begin(), end, 0);
  return nul != end && nul != file.begin() &&
         std::all_of(file.begin(), nul, [](std::uint8_t c) { return IsNameByte(c); });
}

std::uint8_t TitleBlockCount(const Bytes& file) { return file[kTitleBlockCountOffset]; }

bool Recognises(const SaveContainer& container, const Bytes& file) {
  const std::size_t header = container.header_size;
  switch (container.recognition) {
    case SaveRecognition::kDirectoryFrame:
      return IsHeaderAndBlocks(file.size(), header) && BeginsWithTitleFrame(file, header);
    case SaveRecognition::kNameHeader:
      return IsHeaderAndBlocks(file.size(), header) && BeginsWithName(file) &&
             BeginsWithTitleFrame(file, header);
    case SaveRecognition::kMagic:
      return IsHeaderAndBlocks(file.size(), header) &&
             std::equal(container.magic.begin(), container.magic.end(), file.begin(),
                        [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; }) &&
             BeginsWithTitleFrame(file, header);
    case SaveRecognition::kTitleFrame:
      // Whole blocks, or the start of the blocks the title frame gives (the
      // reading refuses a file longer than those).
      return BeginsWithTitleFrame(file, 0) &&
             (IsHeaderAndBlocks(file.size(), 0) || file.size() % kBlockSize != 0);
  }
  return false;
}

std::string BytesText(std::size_t n) { return CountText(n, "byte", "bytes"); }

Refusal WithSize(RefusalKind kind, std::size_t size, std::size_t count = 0) {
  Refusal refusal(kind);
  refusal.size = size;
  refusal.count = count;
  return refusal;
}

// The title frame's title in ASCII: plain ASCII as it is, full-width
// spaces, digits and letters as their ASCII ones, other characters left
// out, and no blanks at the end.
std::string AsciiTitle(const std::uint8_t* title_frame) {
  const std::uint8_t* text = title_frame + kTitleTextOffset;
  std::string title;
  for (std::size_t i = 0; i < kTitleTextSize && text[i] != 0; ++i) {
    const std::uint8_t lead = text[i];
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!double_byte) {
      if (IsNameByte(lead)) title += static_cast<char>(lead);
      continue;
    }
    if (++i == kTitleTextSize) break;
    const std::uint8_t trail = text[i];
    if (lead == 0x81 && trail == 0x40) {
      title += ' ';
    } else if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) {
      title += static_cast<char>('0' + (trail - 0x4F));
    } else if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) {
      title += static_cast<char>('A' + (trail - 0x60));
    } else if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) {
      title += static_cast<char>('a' + (trail - 0x81));
    }
  }
  title.erase(title.find_last_not_of(' ') + 1);
  if (title.size() > kMaxTitleLength) title.resize(kMaxTitleLength);
  return title;
}

// Bytes as the references write them: printable runs in quotes, the others
// in hexadecimal, 00h,"VSP",00h.
std::string MagicText(std::string_view magic) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  bool in_quotes = false;
  for (char c : magic) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (IsNameByte(byte) && c != '"') {
      if (!in_quotes) text += text.empty() ? "\"" : ",\"";
      in_quotes = true;
      text += c;
      continue;
    }
    if (in_quotes) text += '"';
    in_quotes = false;
    if (!text.empty()) text += ',';
    text += {kDigits[byte >> 4], kDigits[byte & 0xF], 'h'};
  }
  return in_quotes ? text + '"' : text;
}

void PutLe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

// The PS3 writes its saves' headers so (save_containers.h); the seed is
// that of new files and the signature's field zeros, for SignFile to fill.
void MakePs3SaveHeader(const SingleSave& save, Bytes* made) {
  Bytes& header = *made;
  header.assign(kPs3SaveHeaderSize, 0);
  const std::string_view magic = SaveContainerOf(SaveContainerId::kPs3).magic;
  std::copy(magic.begin(), magic.end(), header.begin());
  std::copy(kNewFileSeed.begin(), kNewFileSeed.end(),
            header.begin() + static_cast<std::ptrdiff_t>(kPs3SaveSignature.seed_offset));
  const auto size = static_cast<std::uint32_t>(save.blocks.size());
  PutLe32(header, 0x38, 0x14);
  PutLe32(header, 0x3C, 1);  // a PS1 save
  PutLe32(header, 0x40, size);
  PutLe32(header, 0x44, static_cast<std::uint32_t>(kPs3SaveHeaderSize));
  PutLe32(header, 0x48, 0x200);
  PutLe32(header, 0x5C, size);
  PutLe32(header, 0x60, 0x9003);
  std::copy(save.name.begin(),
            save.name.begin() + static_cast<std::ptrdiff_t>(
                                    std::min(save.name.size(), kPs3SaveNameSize)),
            header.begin() + static_cast<std::ptrdiff_t>(kPs3SaveNameOffset));
}

const SaveContainer& SaveContainerOf(SaveContainerId id) {
  for (const SaveContainer& container : kSaveContainers) {
    if (container.id == id) return container;
  }
  return kSaveContainers[0];  // unreachable: every id has its row
}

const SaveContainer* FindSaveContainerNamed(std::string_view short_name) {
  for (const SaveContainer& container : kSaveContainers) {
    if (EqualsIgnoringAsciiCase(container.short_name, short_name)) return &container;
  }
  return nullptr;
}

const SaveContainer* FindSaveContainer(const Bytes& file) {
  for (const SaveContainer& container : kSaveContainers) {
    if (Recognises(container, file)) return &container;
  }
  return nullptr;
}


std::string McsName(const Bytes& file, const std::string&) {
  return TextIn(file.data() + kNameOffset, kNameSize);
}

std::string CheatDeviceName(const Bytes& file, const std::string&) {
  return TextIn(file.data(), kCheatDeviceNameSize);
}

std::string Ps3SaveName(const Bytes& file, const std::string&) {
  return TextIn(file.data() + kPs3SaveNameOffset, kPs3SaveNameSize);
}

std::string RawSaveName(const Bytes&, const std::string& file_name) { return file_name; }

Refusal TakeSaveAfterHeader(const Bytes& file, std::size_t header_size, SingleSave* save,
                            std::string*) {
  save->blocks.assign(file.begin() + static_cast<std::ptrdiff_t>(header_size), file.end());
  save->directory_frame = FirstDirectoryFrame(save->name, save->blocks.size());
  return Refusal();
}

// The directory frame is the file's own, and must give the blocks' size.
Refusal TakeMcsSave(const Bytes& file, std::size_t header_size, SingleSave* save, std::string*) {
  const std::uint32_t declared = ReadLe32(file.data() + kSizeOffset);
  const std::size_t blocks = file.size() - header_size;
  if (declared != blocks) return WithSize(RefusalKind::kDeclaredSizeDiffers, declared, blocks);
  save->blocks.assign(file.begin() + static_cast<std::ptrdiff_t>(header_size), file.end());
  save->directory_frame.assign(file.begin(), file.begin() + kMcsHeaderSize);
  return Refusal();
}

// The file, padded with zeros up to the blocks its title frame gives when
// it is shorter than them.
Refusal TakeRawSave(const Bytes& file, std::size_t, SingleSave* save, std::string* note) {
  if (file.size() % kBlockSize != 0) {
    const std::size_t claimed = TitleBlockCount(file);
    if (claimed < 1 || claimed > static_cast<std::size_t>(kDataBlocks)) {
      return WithSize(RefusalKind::kRawNotWholeBlocks, file.size());
    }
    if (file.size() > claimed * kBlockSize) {
      return WithSize(RefusalKind::kRawLongerThanTitle, file.size(), claimed);
    }
    *note = "The file is " + BytesText(file.size()) + ", " +
            BytesText(claimed * kBlockSize - file.size()) + " short of the " +
            CountText(claimed, "block", "blocks") +
            " its title frame gives; the rest was taken as zeros.";
    save->blocks = file;
    save->blocks.resize(claimed * kBlockSize, 0);
  } else {
    save->blocks = file;
  }
  save->directory_frame = FirstDirectoryFrame(save->name, save->blocks.size());
  return Refusal();
}

void MakeMcsHeader(const SingleSave& save, Bytes* header) { *header = save.directory_frame; }

void MakeCheatDeviceHeader(const SingleSave& save, Bytes* header) {
  header->assign(kCheatDeviceHeaderSize, 0);
  std::copy(save.name.begin(), save.name.end(), header->begin());
  const std::string title = AsciiTitle(save.blocks.data());
  std::copy(title.begin(), title.end(),
            header->begin() + static_cast<std::ptrdiff_t>(kCheatDeviceTitleOffset));
}

namespace {

// The layouts a single save is read in, as a phrase: "a .mcs file is ...;
// ...; a raw save is ...".
std::string LayoutsText() {
  std::string text;
  for (const SaveContainer& container : kSaveContainers) {
    if (!text.empty()) text += "; ";
    text += container.recognition == SaveRecognition::kTitleFrame
                ? std::string("a raw save ")
                : "a ." + std::string(container.short_name) + " file ";
    text += SaveRecognitionText(container);
  }
  return text;
}

}  // namespace

Refusal NotASave(std::uint64_t size) {
  Refusal refusal(RefusalKind::kNotASave);
  refusal.size = size;
  refusal.text = LayoutsText();
  return refusal;
}

Refusal ReadSaveFile(const Bytes& file, const std::string& file_name, SaveReading* reading) {
  const SaveContainer* container = FindSaveContainer(file);
  if (container == nullptr) return NotASave(file.size());
  SaveReading result;
  SingleSave& save = result.save;
  save.name = container->take_name(file, file_name);
  if (!IsSaveName(save.name)) return Refusal(container->name_refusal);
  if (Refusal refusal = container->take_save(file, container->header_size, &save, &result.note);
      !refusal.ok()) {
    return refusal;
  }
  result.pocketstation = HasPocketStationMark(save.blocks.data());
  result.container = container;
  *reading = std::move(result);
  return Refusal();
}

Refusal WrapSave(const SaveContainer& container, const SingleSave& save, Bytes* wrapped) {
  if (!container.Writable()) {
    Refusal refusal(RefusalKind::kContainerNotWritable);
    refusal.text = std::string(container.write_refusal);
    return refusal;
  }
  if (save.blocks.size() < kBlockSize || save.blocks.size() % kBlockSize != 0) {
    return Refusal(RefusalKind::kSaveNotWholeBlocks);
  }
  Bytes file;
  if (container.make_header) container.make_header(save, &file);
  file.insert(file.end(), save.blocks.begin(), save.blocks.end());
  if (container.signature && SignFile(&file, *container.signature) != SignatureOutcome::kDone) {
    Refusal refusal(RefusalKind::kSignatureFailed);
    refusal.text = std::string(container.name);
    return refusal;
  }
  *wrapped = std::move(file);
  return Refusal();
}

std::string Ps3ExportName(const std::string& save_name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name = save_name.substr(0, std::min(save_name.size(), kPs3NameCodeLength));
  for (std::size_t i = name.size(); i < save_name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(save_name[i]);
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name + ".PSV";
}

std::vector<FormatRow> SaveFormatRows() {
  std::vector<FormatRow> rows;
  for (const SaveContainer& container : kSaveContainers) {
    rows.push_back(
        {std::string(container.short_name), std::string(container.name),
         container.header_size == 0 ? std::string("none") : BytesText(container.header_size),
         container.Writable() ? "read, write" : "read only", std::string(container.used_by),
         std::string(container.write_refusal)});
  }
  return rows;
}

std::string SaveRecognitionText(const SaveContainer& container) {
  const std::string blocks = "whole blocks of 8192 bytes, \"SC\" first";
  const std::string header = "a " + std::to_string(container.header_size) + "-byte header";
  switch (container.recognition) {
    case SaveRecognition::kDirectoryFrame:
      return "is a " + std::to_string(container.header_size) + "-byte directory frame, then " +
             blocks;
    case SaveRecognition::kNameHeader:
      return "is " + header + " beginning with a name and a 00h, then " + blocks;
    case SaveRecognition::kMagic:
      return "is " + header + " beginning with " + MagicText(container.magic) + ", then " + blocks;
    case SaveRecognition::kTitleFrame:
      return "is " + blocks + ", or fewer bytes than the blocks its title frame gives";
  }
  return {};
}

}  // namespace card_ferry

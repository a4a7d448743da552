#include "memory_card/card_check.h"

#include <algorithm>
#include <array>

#include "memory_card/card_text.h"
#include "memory_card/directory_frame.h"

namespace card_ferry {
namespace {

constexpr int kDirectoryFrames = kDataBlocks;               // frames 1 to 15, one per data block
constexpr int kCardFrames = kCardBlocks * kFramesPerBlock;  // 1024
constexpr std::uint32_t kNoBrokenSector = 0xFFFFFFFF;

// The card image inside the file, frame by frame. Frames beyond the end of
// a short image are simply not there.
class CardView {
 public:
  CardView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool HasFrame(int frame) const {
    return (static_cast<std::size_t>(frame) + 1) * kFrameSize <= size_;
  }
  const std::uint8_t* Frame(int frame) const {
    return data_ + static_cast<std::size_t>(frame) * kFrameSize;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

struct DirectoryEntry {
  bool present = false;
  std::uint8_t state = 0;
  std::uint32_t size = 0;
  std::uint16_t next = kNoNextBlock;
  const std::uint8_t* name = nullptr;  // kNameSize bytes inside the caller's image
};

DirectoryEntry ReadEntry(const std::uint8_t* frame) {
  DirectoryEntry entry;
  entry.present = true;
  entry.state = frame[kStateOffset];
  entry.size = ReadLe32(frame + kSizeOffset);
  entry.next = ReadLe16(frame + kNextOffset);
  entry.name = frame + kNameOffset;
  return entry;
}

bool Is(std::uint8_t state, BlockState expected) {
  return state == static_cast<std::uint8_t>(expected);
}

struct NameFlags {
  bool terminated = true;
  bool printable = true;
};

// Walks the card once, front to back, and writes down what it finds.
class Checker {
 public:
  Checker(const CardImage& image, CheckDepth depth)
      : image_(image), card_(image.data(), image.size()), depth_(depth) {}

  CardCheck Run() {
    result_.image_size = image_.size();
    CheckSize();
    CheckHeaderFrame();
    ReadDirectory();
    CheckBlockStates();
    FollowSaves();
    FindOrphans();
    CheckBrokenSectors();
    return std::move(result_);
  }

 private:
  CardWarning& Warn(CardProblem problem, int block, int save = 0) {
    CardWarning& warning = result_.warnings.emplace_back();
    warning.problem = problem;
    warning.block = block;
    warning.save = save;
    return warning;
  }

  void CheckSize() {
    if (result_.image_size == kCardSize) return;
    Warn(CardProblem::kNotWholeCard, -1).found = result_.image_size;
  }

  // Checks a header-block frame's checksum; false when it is wrong.
  bool ChecksumRight(int frame) {
    const std::uint8_t* bytes = card_.Frame(frame);
    if (XorOf(bytes, kFrameSize) == 0) return true;
    CardWarning& warning = Warn(CardProblem::kBadChecksum, frame);
    warning.found = bytes[kFrameSize - 1];
    warning.expected = XorOf(bytes, kFrameSize - 1);
    return false;
  }

  void CheckHeaderFrame() {
    const bool has_mark = HasCardSignature(image_);
    if (!has_mark) Warn(CardProblem::kMissingCardFrame, 0);
    if (!card_.HasFrame(0)) return;
    if (has_mark) {
      const std::uint8_t* frame = card_.Frame(0);
      const auto stray =
          std::count_if(frame + 2, frame + kFrameSize - 1, [](std::uint8_t b) { return b != 0; });
      if (stray > 0) {
        Warn(CardProblem::kHeaderFrameNotBlank, 0).found = static_cast<std::uint64_t>(stray);
      }
    }
    ChecksumRight(0);
  }

  void ReadDirectory() {
    for (int block = 1; block <= kDirectoryFrames; ++block) {
      if (!card_.HasFrame(block)) break;
      ++result_.directory_frames;
      entries_[block] = ReadEntry(card_.Frame(block));
      if (!ChecksumRight(block)) ++result_.bad_directory_checksums;
    }
  }

  void CheckBlockStates() {
    for (int block = 1; block <= kDirectoryFrames; ++block) {
      const DirectoryEntry& entry = entries_[block];
      if (!entry.present) continue;
      switch (static_cast<BlockState>(entry.state)) {
        case BlockState::kFree:
          ++result_.free_blocks;
          continue;
        case BlockState::kDeletedFirst:
        case BlockState::kDeletedMiddle:
        case BlockState::kDeletedLast:
          ++result_.deleted_blocks;
          continue;
        case BlockState::kFirst:
        case BlockState::kMiddle:
        case BlockState::kLast:
          ++result_.used_blocks;
          continue;
        case BlockState::kUnusable:
          Warn(CardProblem::kUnusableBlock, block);
          continue;
      }
      Warn(CardProblem::kUnknownBlockState, block).found = entry.state;
    }
  }

  void FollowSaves() {
    for (int block = 1; block <= kDirectoryFrames; ++block) {
      const DirectoryEntry& entry = entries_[block];
      if (!entry.present) continue;
      if (Is(entry.state, BlockState::kFirst)) {
        FollowSave(block);
      } else if (Is(entry.state, BlockState::kDeletedFirst)) {
        FollowDeletedSave(block);
      }
    }
    MarkDeletedSavesThatShareBlocks();
  }

  CardSave& StartSave(int first_block, bool deleted, NameFlags* name_flags) {
    CardSave& save = result_.saves.emplace_back();
    save.deleted = deleted;
    save.blocks.push_back(first_block);
    save.declared_size = entries_[first_block].size;
    *name_flags = ReadName(entries_[first_block].name, save);
    const int title_frame = first_block * kFramesPerBlock;
    if (depth_ == CheckDepth::kWhole && card_.HasFrame(title_frame)) {
      save.title_frame = ReadTitleFrame(card_.Frame(title_frame));
    }
    return save;
  }

  // A link that leads from block to a block of the save that begins in first.
  CardWarning& WarnLink(CardProblem problem, int block, int first, std::uint16_t link) {
    CardWarning& warning = Warn(problem, block, first);
    warning.found = link;
    if (link < kDirectoryFrames) warning.other_block = link + 1;
    return warning;
  }

  void FollowSave(int first_block) {
    const int save_index = static_cast<int>(result_.saves.size());
    NameFlags name_flags;
    CardSave& save = StartSave(first_block, false, &name_flags);
    owner_[first_block] = save_index;
    bool chain_intact = false;
    int current = first_block;
    for (;;) {
      const DirectoryEntry& entry = entries_[current];
      if (current != first_block && Is(entry.state, BlockState::kLast)) {
        if (entry.next != kNoNextBlock) {
          WarnLink(CardProblem::kLastBlockLinksOn, current, first_block, entry.next);
        } else {
          chain_intact = true;
        }
        break;
      }
      if (entry.next == kNoNextBlock) {
        if (current == first_block) {
          chain_intact = true;  // a save of one block
        } else {
          Warn(CardProblem::kChainEndsEarly, current, first_block);
        }
        break;
      }
      if (entry.next >= kDirectoryFrames) {
        WarnLink(CardProblem::kLinkToNoBlock, current, first_block, entry.next);
        break;
      }
      const int next = entry.next + 1;
      if (!entries_[next].present) {
        WarnLink(CardProblem::kLinkBeyondCard, current, first_block, entry.next);
        break;
      }
      if (std::find(save.blocks.begin(), save.blocks.end(), next) != save.blocks.end()) {
        WarnLink(CardProblem::kLinkLoop, current, first_block, entry.next);
        break;
      }
      if (owner_[next] >= 0) {
        Warn(CardProblem::kSharedBlock, next, first_block).other_block =
            result_.saves[static_cast<std::size_t>(owner_[next])].blocks[0];
        break;
      }
      const std::uint8_t next_state = entries_[next].state;
      if (!Is(next_state, BlockState::kMiddle) && !Is(next_state, BlockState::kLast)) {
        WarnLink(CardProblem::kLinkToWrongBlock, current, first_block, entry.next).expected =
            next_state;
        break;
      }
      save.blocks.push_back(next);
      owner_[next] = save_index;
      current = next;
    }
    CheckDeclaredSize(save, chain_intact);
    save.complete = chain_intact && save.declared_size == save.blocks.size() * kBlockSize;
    if (depth_ == CheckDepth::kWhole) {
      CheckName(save, name_flags);
      CheckTitleFrame(save);
    }
  }

  // A deleted save keeps its chain only as long as nothing reused the
  // blocks, so it is followed as far as it goes and never complained about.
  void FollowDeletedSave(int first_block) {
    NameFlags ignored;  // a deleted save's name is not complained about either
    CardSave& save = StartSave(first_block, true, &ignored);
    bool ends_well = false;
    int current = first_block;
    for (;;) {
      const DirectoryEntry& entry = entries_[current];
      if (current != first_block && Is(entry.state, BlockState::kDeletedLast)) {
        ends_well = entry.next == kNoNextBlock;
        break;
      }
      if (entry.next == kNoNextBlock) {
        ends_well = current == first_block;  // a save of one block
        break;
      }
      if (entry.next >= kDirectoryFrames) break;
      const int next = entry.next + 1;
      const std::uint8_t state = entries_[next].state;  // 0 when not present
      if (!entries_[next].present ||
          (!Is(state, BlockState::kDeletedMiddle) && !Is(state, BlockState::kDeletedLast)) ||
          std::find(save.blocks.begin(), save.blocks.end(), next) != save.blocks.end()) {
        break;
      }
      save.blocks.push_back(next);
      current = next;
    }
    save.complete = ends_well && save.declared_size == save.blocks.size() * kBlockSize;
  }

  // A block in the chains of two deleted saves was reused by the later one,
  // and which of them came later the card does not say: neither can be
  // brought back whole.
  void MarkDeletedSavesThatShareBlocks() {
    std::array<int, kDirectoryFrames + 1> claims{};
    for (const CardSave& save : result_.saves) {
      if (!save.deleted) continue;
      for (int block : save.blocks) ++claims[static_cast<std::size_t>(block)];
    }
    for (CardSave& save : result_.saves) {
      if (!save.deleted) continue;
      for (int block : save.blocks) {
        if (claims[static_cast<std::size_t>(block)] > 1) save.complete = false;
      }
    }
  }

  // The title frame as the console reads it before it lists a save.
  void CheckTitleFrame(const CardSave& save) {
    if (!save.title_frame) return;  // the block is not in the image, which is said already
    const TitleFrame& title = *save.title_frame;
    const int block = save.blocks[0];
    if (!title.has_magic) {
      Warn(CardProblem::kNoTitleFrame, block, block);
      return;
    }
    if (title.IconFrames() == 0)
      Warn(CardProblem::kBadIconFlag, block, block).found = title.icon_flag;
    // The documentation gives this byte as 1 to 15 and is unsure of its
    // meaning (the save's number of blocks, or a block's number within it),
    // so only a value outside that range is taken as damage.
    if (title.block_count < 1 || title.block_count > kDirectoryFrames) {
      Warn(CardProblem::kBadTitleBlockCount, block, block).found = title.block_count;
    }
  }

  void CheckDeclaredSize(const CardSave& save, bool chain_intact) {
    const int first = save.blocks[0];
    const std::uint32_t size = save.declared_size;
    if (size % kBlockSize != 0) {
      Warn(CardProblem::kSizeNotWholeBlocks, first, first).found = size;
    } else if (chain_intact && size / kBlockSize != save.blocks.size()) {
      CardWarning& warning = Warn(CardProblem::kSizeMismatch, first, first);
      warning.found = size;
      warning.expected = save.blocks.size();
    }
  }

  // Fills in the save's name and its parts; tells what was wrong with it.
  static NameFlags ReadName(const std::uint8_t* name, CardSave& save) {
    const std::uint8_t* end = std::find(name, name + kNameSize, 0);
    NameFlags flags;
    flags.terminated = end != name + kNameSize;
    flags.printable = std::all_of(name, end, IsPrintableAscii);
    save.file_name = PrintableText(name, end);
    if (!flags.printable) return flags;  // no parts of a name that is not text
    const std::string plain(name, end);
    save.region_code = plain.substr(0, 2);
    if (plain.size() > 2) save.product_code = plain.substr(2, 10);
    if (plain.size() > 12) save.game_id = plain.substr(12);
    return flags;
  }

  void CheckName(const CardSave& save, NameFlags flags) {
    const int block = save.blocks[0];
    if (!flags.terminated) {
      Warn(CardProblem::kNameUnterminated, block, block);
    } else if (save.file_name.empty()) {
      Warn(CardProblem::kNameMissing, block, block);
      return;
    }
    if (!flags.printable) {
      Warn(CardProblem::kNameNotText, block, block);
      return;
    }
    if (RegionName(save.region_code).empty()) {
      Warn(CardProblem::kUnknownRegion, block, block).code = save.region_code;
    }
  }

  void FindOrphans() {
    for (int block = 1; block <= kDirectoryFrames; ++block) {
      const DirectoryEntry& entry = entries_[block];
      if (!entry.present || owner_[block] >= 0) continue;
      if (Is(entry.state, BlockState::kMiddle) || Is(entry.state, BlockState::kLast)) {
        Warn(CardProblem::kOrphanBlock, block).found = entry.state;
      }
    }
  }

  void CheckBrokenSectors() {
    for (int i = 0; i < kBrokenSectorFrames; ++i) {
      const int frame = kFirstBrokenSectorFrame + i;
      if (!card_.HasFrame(frame)) break;
      const std::uint8_t* bytes = card_.Frame(frame);
      // Some emulators leave the list all zero. Sector 0 is the header frame
      // itself, which no card can do without, so such an entry means none.
      if (std::all_of(bytes, bytes + kFrameSize, [](std::uint8_t b) { return b == 0; })) {
        continue;
      }
      ChecksumRight(frame);
      const std::uint32_t sector = ReadLe32(bytes);
      if (sector == kNoBrokenSector) continue;
      Warn(CardProblem::kBrokenSector, frame).found = sector;
    }
  }

  const CardImage& image_;
  CardView card_;
  CheckDepth depth_;
  CardCheck result_;
  std::array<DirectoryEntry, kDirectoryFrames + 1> entries_{};  // [0] unused
  std::array<int, kDirectoryFrames + 1> owner_ = MakeOwners();  // save index, or -1

  static std::array<int, kDirectoryFrames + 1> MakeOwners() {
    std::array<int, kDirectoryFrames + 1> owners;
    owners.fill(-1);
    return owners;
  }
};

}  // namespace

CardCheck CheckCard(const CardImage& image, CheckDepth depth) {
  return Checker(image, depth).Run();
}

std::vector<int> CardWarning::Blocks() const {
  std::vector<int> blocks;
  if (problem == CardProblem::kBrokenSector) {
    // The broken sector's own block; the entry is a frame of the header block.
    if (found < static_cast<std::uint64_t>(kCardFrames)) {
      blocks.push_back(static_cast<int>(found / kFramesPerBlock));
    }
    return blocks;
  }
  if (problem == CardProblem::kBadChecksum) {
    // A directory frame is its block's entry; the others are the header block's own.
    return {block >= 1 && block <= kDirectoryFrames ? block : 0};
  }
  if (block >= 0) blocks.push_back(block);
  if (other_block > 0 && other_block != block) blocks.push_back(other_block);
  return blocks;
}

bool IsStructuralProblem(CardProblem problem) {
  switch (problem) {
    case CardProblem::kNameUnterminated:
    case CardProblem::kNameMissing:
    case CardProblem::kNameNotText:
    case CardProblem::kUnknownRegion:
    case CardProblem::kNoTitleFrame:
    case CardProblem::kBadIconFlag:
    case CardProblem::kBadTitleBlockCount:
      return false;
    default:
      return true;
  }
}

}  // namespace card_ferry

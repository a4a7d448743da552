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

CardWarning& AddWarning(std::vector<CardWarning>* warnings, CardProblem problem, int block,
                        int save = 0) {
  CardWarning& warning = warnings->emplace_back();
  warning.problem = problem;
  warning.block = block;
  warning.save = save;
  return warning;
}

// Fills in the save's name and its parts; tells what was wrong with it.
NameFlags ReadName(const std::uint8_t* name, CardSave& save) {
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

// The warnings about a save's name; block is its first block, or -1 and
// save 0 for a single save by itself.
void CheckName(const CardSave& save, NameFlags flags, int block, int first,
               std::vector<CardWarning>* warnings) {
  if (!flags.terminated) {
    AddWarning(warnings, CardProblem::kNameUnterminated, block, first);
  } else if (save.file_name.empty()) {
    AddWarning(warnings, CardProblem::kNameMissing, block, first);
    return;
  }
  if (!flags.printable) {
    AddWarning(warnings, CardProblem::kNameNotText, block, first);
    return;
  }
  if (RegionName(save.region_code).empty()) {
    AddWarning(warnings, CardProblem::kUnknownRegion, block, first).code = save.region_code;
  }
}

// The title frame as the console reads it before it lists a save.
void CheckTitleFrame(const CardSave& save, int block, int first,
                     std::vector<CardWarning>* warnings) {
  if (!save.title_frame) return;  // the block is not in the image, which is said already
  const TitleFrame& title = *save.title_frame;
  if (!title.has_magic) {
    AddWarning(warnings, CardProblem::kNoTitleFrame, block, first);
    return;
  }
  if (title.IconFrames() == 0) {
    AddWarning(warnings, CardProblem::kBadIconFlag, block, first).found = title.icon_flag;
  }
  // The documentation gives this byte as 1 to 15 and is unsure of its
  // meaning (the save's number of blocks, or a block's number within it),
  // so only a value outside that range is taken as damage.
  if (title.block_count < 1 || title.block_count > kDataBlocks) {
    AddWarning(warnings, CardProblem::kBadTitleBlockCount, block, first).found = title.block_count;
  }
}

// Walks the card once, front to back, and writes down what it finds.
class Checker {
 public:
  Checker(const CardImage& image, CheckDepth depth, std::uint64_t image_length)
      : image_(image),
        card_(image.data(), image.size()),
        depth_(depth),
        image_length_(image_length) {}

  CardCheck Run() {
    result_.image_size = image_length_;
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
    return AddWarning(&result_.warnings, problem, block, save);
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
      CheckName(save, name_flags, first_block, first_block, &result_.warnings);
      CheckTitleFrame(save, first_block, first_block, &result_.warnings);
    }
  }

  // A deleted save keeps its chain only as long as nothing reused the
  // blocks, so it is followed as far as it goes and never complained about.
  // Where it stops short, the block it would have gone on to is kept for
  // ExplainLostChains.
  void FollowDeletedSave(int first_block) {
    NameFlags ignored;  // a deleted save's name is not complained about either
    CardSave& save = StartSave(first_block, true, &ignored);
    int& stop = stops_[static_cast<std::size_t>(first_block)];
    bool ends_well = false;
    int current = first_block;
    for (;;) {
      const DirectoryEntry& entry = entries_[current];
      if (current != first_block && Is(entry.state, BlockState::kDeletedLast)) {
        ends_well = entry.next == kNoNextBlock;
        if (!ends_well) stop = current;
        break;
      }
      if (entry.next == kNoNextBlock) {
        if (current != first_block) {
          stop = current;  // a middle block that links nowhere
          break;
        }
        // A save of one block, or one whose links were cut when it was
        // deleted: its size and the states of the blocks that follow it
        // may still tell its chain.
        ends_well = save.declared_size == kBlockSize || FollowCutChain(save, &stop);
        break;
      }
      if (entry.next >= kDirectoryFrames) {
        stop = current;
        break;
      }
      const int next = entry.next + 1;
      const std::uint8_t state = entries_[next].state;  // 0 when not present
      if (!entries_[next].present ||
          (!Is(state, BlockState::kDeletedMiddle) && !Is(state, BlockState::kDeletedLast)) ||
          std::find(save.blocks.begin(), save.blocks.end(), next) != save.blocks.end()) {
        stop = next;
        break;
      }
      save.blocks.push_back(next);
      current = next;
    }
    save.complete = ends_well && save.declared_size == save.blocks.size() * kBlockSize;
    if (ends_well && !save.complete) save.loss = ChainLoss::kSizeDiffers;
  }

  // Some programs cut every link of a save they delete. The chain of a save
  // of n blocks (its size, in its first block's frame) is then taken as the
  // n blocks from its first, as the console lays out a save on a card with
  // room, when exactly those are marked deleted-middle and, the last of
  // them, deleted-last, and link nowhere or each to the next. True, with
  // the chain in save.blocks, when they agree so; otherwise *stop is the
  // first block that does not, or none when the size alone rules it out.
  bool FollowCutChain(CardSave& save, int* stop) {
    const int first = save.blocks[0];
    if (save.declared_size % kBlockSize != 0) {
      save.loss = ChainLoss::kSizeDiffers;
      return false;
    }
    const int count = static_cast<int>(save.declared_size / kBlockSize);
    if (count < 2 || first + count - 1 > kDirectoryFrames) {
      save.loss = ChainLoss::kSizeDiffers;
      return false;
    }
    std::vector<int> chain = {first};
    for (int block = first + 1; block < first + count; ++block) {
      const DirectoryEntry& entry = entries_[block];
      const bool last = block == first + count - 1;
      const bool linked = entry.next == kNoNextBlock || (!last && entry.next == block);
      if (!entry.present || !linked ||
          !Is(entry.state, last ? BlockState::kDeletedLast : BlockState::kDeletedMiddle)) {
        // Its chain is the first block alone, which its size does not fit;
        // what holds the block that does not agree may tell why.
        *stop = block;
        save.loss = ChainLoss::kSizeDiffers;
        return false;
      }
      chain.push_back(block);
    }
    save.blocks = std::move(chain);
    save.chain_from_size = true;
    return true;
  }

  // Which deleted save a block belongs to: only a whole chain holds its
  // blocks, for a chain that runs into a block of another (a save put there
  // since, and deleted too) is no longer the save it was. A block in the
  // whole chains of two deleted saves was taken by the later of them, and
  // which that was the card does not say (the directory holds no time): then
  // neither can be brought back whole. Then each deleted save that cannot
  // be brought back gets the reason: what holds the blocks it stops at.
  void MarkDeletedSavesThatShareBlocks() {
    // The first blocks of the whole deleted chains that hold each block.
    std::array<std::vector<int>, kDirectoryFrames + 1> holders;
    for (const CardSave& save : result_.saves) {
      if (!save.deleted || !save.complete) continue;
      for (int block : save.blocks)
        holders[static_cast<std::size_t>(block)].push_back(save.blocks[0]);
    }
    for (CardSave& save : result_.saves) {
      if (!save.deleted) continue;
      if (!save.complete) {
        ExplainLostChain(save, holders);
        continue;
      }
      for (int block : save.blocks) {
        const std::vector<int>& held_by = holders[static_cast<std::size_t>(block)];
        if (held_by.size() < 2) continue;
        save.complete = false;
        save.loss = ChainLoss::kSharedWithDeleted;
        save.loss_block = block;
        save.loss_other_save = held_by[0] != save.blocks[0] ? held_by[0] : held_by[1];
        break;
      }
    }
  }

  // The reason a deleted save's chain is not whole, the real cause first:
  // a save that took one of its blocks since, in use or deleted in its
  // turn; else where the chain breaks off, or that its size differs.
  void ExplainLostChain(CardSave& save,
                        const std::array<std::vector<int>, kDirectoryFrames + 1>& holders) {
    const int stop = stops_[static_cast<std::size_t>(save.blocks[0])];
    std::vector<int> reached = save.blocks;
    if (stop > 0 && stop != save.blocks.back()) reached.push_back(stop);
    for (int block : reached) {
      if (block == save.blocks[0]) continue;
      const std::vector<int>& held_by = holders[static_cast<std::size_t>(block)];
      if (!held_by.empty()) {
        save.loss = ChainLoss::kUsedByDeleted;
        save.loss_block = block;
        save.loss_other_save = held_by[0];
        return;
      }
    }
    if (stop > 0 && stop != save.blocks.back() && entries_[stop].present) {
      const std::uint8_t state = entries_[stop].state;
      if (Is(state, BlockState::kFirst) || Is(state, BlockState::kMiddle) ||
          Is(state, BlockState::kLast)) {
        save.loss = ChainLoss::kUsedBySaveInUse;
        save.loss_block = stop;
        const int owner = owner_[static_cast<std::size_t>(stop)];
        save.loss_other_save =
            owner >= 0 ? result_.saves[static_cast<std::size_t>(owner)].blocks[0] : 0;
        return;
      }
    }
    if (save.loss == ChainLoss::kSizeDiffers) return;
    save.loss = ChainLoss::kBroken;
    save.loss_block = save.blocks.back();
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
  std::uint64_t image_length_;
  CardCheck result_;
  std::array<DirectoryEntry, kDirectoryFrames + 1> entries_{};  // [0] unused
  std::array<int, kDirectoryFrames + 1> owner_ = MakeOwners();  // save index, or -1
  // For each deleted save's first block, the block at which its chain
  // stopped short; 0 when it did not.
  std::array<int, kDirectoryFrames + 1> stops_{};

  static std::array<int, kDirectoryFrames + 1> MakeOwners() {
    std::array<int, kDirectoryFrames + 1> owners;
    owners.fill(-1);
    return owners;
  }
};

}  // namespace

CardCheck CheckCard(const CardImage& image, CheckDepth depth) {
  return Checker(image, depth, image.size()).Run();
}

CardCheck CheckCard(const CardImage& image, CheckDepth depth, std::uint64_t image_length) {
  return Checker(image, depth, image_length).Run();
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

CardSave CheckSaveFile(const std::uint8_t* directory_frame, const Bytes& blocks,
                       std::vector<CardWarning>* warnings) {
  CardSave save;
  save.declared_size = static_cast<std::uint32_t>(blocks.size());
  save.complete = true;
  const NameFlags flags = ReadName(directory_frame + kNameOffset, save);
  if (blocks.size() >= kFrameSize) save.title_frame = ReadTitleFrame(blocks.data());
  CheckName(save, flags, -1, 0, warnings);
  CheckTitleFrame(save, -1, 0, warnings);
  return save;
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

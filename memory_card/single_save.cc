#include "memory_card/single_save.h"

#include <algorithm>

#include "memory_card/card_text.h"
#include "memory_card/directory_frame.h"
#include "memory_card/save_edits.h"

namespace card_ferry {
namespace {

void WriteDirectoryFrame(std::uint8_t* frame, BlockState state, std::uint32_t size,
                         std::uint16_t next, const std::string& name) {
  std::fill(frame, frame + kFrameSize, 0);
  frame[kStateOffset] = static_cast<std::uint8_t>(state);
  WriteLe32(frame + kSizeOffset, size);
  WriteLe16(frame + kNextOffset, next);
  std::copy(name.begin(), name.end(), frame + kNameOffset);
  SealFrame(frame);
}

Refusal About(RefusalKind kind, int block) {
  Refusal refusal(kind);
  refusal.block = block;
  return refusal;
}

bool IsDeletedState(std::uint8_t state) {
  return state == static_cast<std::uint8_t>(BlockState::kDeletedFirst) ||
         state == static_cast<std::uint8_t>(BlockState::kDeletedMiddle) ||
         state == static_cast<std::uint8_t>(BlockState::kDeletedLast);
}

// The free blocks in the order a new save takes them: never used, then
// those of deleted saves that cannot be brought back anyway, and last those
// of deleted saves that still can.
std::vector<int> FreeBlocks(const CardImage& card, const CardCheck& check) {
  std::vector<bool> restorable(kCardBlocks, false);
  for (const CardSave& save : check.saves) {
    if (!save.Restorable()) continue;
    for (int block : save.blocks) restorable[static_cast<std::size_t>(block)] = true;
  }
  std::vector<int> never_used, reusable, last;
  for (int block = 1; block <= kDataBlocks; ++block) {
    const std::uint8_t state = DirectoryFrameOf(card, block)[kStateOffset];
    if (state == static_cast<std::uint8_t>(BlockState::kFree)) {
      never_used.push_back(block);
    } else if (IsDeletedState(state)) {
      (restorable[static_cast<std::size_t>(block)] ? last : reusable).push_back(block);
    }
  }
  never_used.insert(never_used.end(), reusable.begin(), reusable.end());
  never_used.insert(never_used.end(), last.begin(), last.end());
  return never_used;
}

}  // namespace

Refusal TakeSave(const CardImage& card, const CardSave& save, SingleSave* taken) {
  const int first = save.blocks[0];
  if (!save.complete) {
    return save.deleted ? NotRestorable(save) : About(RefusalKind::kChainDamaged, first);
  }
  for (int block : save.blocks) {
    if (BlockOffset(block + 1) > card.size()) {
      Refusal refusal = About(RefusalKind::kBlockBeyondCard, first);
      refusal.other_block = block;
      return refusal;
    }
  }
  if (!BeginsWithMark(card.data() + BlockOffset(first), kTitleFrameMark)) {
    return About(RefusalKind::kNoTitleFrame, first);
  }
  SingleSave result;
  const std::uint8_t* frame = DirectoryFrameOf(card, first);
  result.name = DirectoryName(frame);
  if (!IsSaveName(result.name)) return About(RefusalKind::kNameNotSaveName, first);
  result.directory_frame.assign(frame, frame + kFrameSize);
  result.directory_frame[kStateOffset] = static_cast<std::uint8_t>(BlockState::kFirst);
  SealFrame(result.directory_frame.data());
  for (int block : save.blocks) {
    const auto begin = card.begin() + static_cast<std::ptrdiff_t>(BlockOffset(block));
    result.blocks.insert(result.blocks.end(), begin,
                         begin + static_cast<std::ptrdiff_t>(kBlockSize));
  }
  *taken = std::move(result);
  return Refusal();
}

CardImage McsFile(const SingleSave& save) {
  CardImage file = save.directory_frame;
  file.insert(file.end(), save.blocks.begin(), save.blocks.end());
  return file;
}

CardImage RawSave(const SingleSave& save) { return save.blocks; }

bool IsSaveName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameLength &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return IsPrintableAscii(static_cast<std::uint8_t>(c)); });
}

Bytes FirstDirectoryFrame(const std::string& name, std::size_t size) {
  Bytes frame(kFrameSize);
  WriteDirectoryFrame(frame.data(), BlockState::kFirst, static_cast<std::uint32_t>(size),
                      kNoNextBlock, name);
  return frame;
}

Refusal PutSave(CardImage* card, const SingleSave& save, bool replace, std::vector<int>* blocks) {
  // The chains are all that a save's place depends on: no title is decoded.
  const CardCheck check = CheckCard(*card, CheckDepth::kStructure);
  for (const CardWarning& warning : check.warnings) {
    if (IsStructuralProblem(warning.problem)) {
      Refusal refusal(RefusalKind::kDamagedCard);
      refusal.warning = warning;
      return refusal;
    }
  }

  std::vector<const CardSave*> same_name;
  for (const CardSave& other : check.saves) {
    if (!other.deleted && DirectoryName(DirectoryFrameOf(*card, other.blocks[0])) == save.name) {
      same_name.push_back(&other);
    }
  }
  if (!same_name.empty() && !replace) {
    Refusal refusal = About(RefusalKind::kSameName, same_name[0]->blocks[0]);
    refusal.text = save.name;
    return refusal;
  }

  std::vector<int> order;
  for (const CardSave* replaced : same_name) {
    order.insert(order.end(), replaced->blocks.begin(), replaced->blocks.end());
  }
  const std::vector<int> free_blocks = FreeBlocks(*card, check);
  order.insert(order.end(), free_blocks.begin(), free_blocks.end());
  const auto needed = static_cast<std::size_t>(save.BlockCount());
  if (order.size() < needed) {
    Refusal refusal(RefusalKind::kNoRoom);
    refusal.text = save.name;
    refusal.count = needed;
    refusal.size = order.size();
    return refusal;
  }
  order.resize(needed);

  // What a replaced save leaves is marked deleted, as the console deletes:
  // the state alone changes, from 51h-53h to A1h-A3h.
  for (const CardSave* replaced : same_name) {
    for (int block : replaced->blocks) {
      if (std::find(order.begin(), order.end(), block) != order.end()) continue;
      MarkBlockDeleted(card, block);
    }
  }
  for (std::size_t i = 0; i < needed; ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == needed;
    const BlockState state = first  ? BlockState::kFirst
                             : last ? BlockState::kLast
                                    : BlockState::kMiddle;
    WriteDirectoryFrame(DirectoryFrameOf(card, order[i]), state,
                        first ? static_cast<std::uint32_t>(save.blocks.size()) : 0,
                        last ? kNoNextBlock : static_cast<std::uint16_t>(order[i + 1] - 1),
                        first ? save.name : std::string());
    std::copy_n(save.blocks.begin() + static_cast<std::ptrdiff_t>(i * kBlockSize), kBlockSize,
                card->begin() + static_cast<std::ptrdiff_t>(BlockOffset(order[i])));
  }
  *blocks = std::move(order);
  return Refusal();
}

}  // namespace card_ferry

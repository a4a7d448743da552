#include "memory_card/save_edits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "memory_card/directory_frame.h"

namespace card_ferry {
namespace {

// A deleted state is the state in use with A0h for 50h in its high bits.
constexpr std::uint8_t kDeletedOffset = 0xA0 - 0x50;

constexpr std::uint32_t kNoBrokenSector = 0xFFFFFFFF;
constexpr std::size_t kBrokenSectorOffset = 0x00;
constexpr int kWriteTestFrame = kFramesPerBlock - 1;  // frame 63 of the header block

// The first problem of the card's structure, its header block and chains,
// that makes a change of it unsafe; null when there is none.
const CardWarning* StructuralProblem(const CardCheck& check) {
  for (const CardWarning& warning : check.warnings) {
    if (IsStructuralProblem(warning.problem)) return &warning;
  }
  return nullptr;
}

// The save that begins in first_block on a card whose structure is sound,
// or why the card is not to be changed.
Refusal FindForEdit(const CardCheck& check, int first_block, const CardSave** found) {
  if (const CardWarning* warning = StructuralProblem(check)) {
    Refusal refusal(RefusalKind::kDamagedCardNotChanged);
    refusal.warning = *warning;
    return refusal;
  }
  for (const CardSave& save : check.saves) {
    if (save.blocks[0] == first_block) {
      *found = &save;
      return Refusal();
    }
  }
  Refusal refusal(RefusalKind::kNoSaveInBlock);
  refusal.text = std::to_string(first_block);
  return refusal;
}

Refusal About(RefusalKind kind, int block) {
  Refusal refusal(kind);
  refusal.block = block;
  return refusal;
}

}  // namespace

Refusal FindSaveToEdit(const CardCheck& check, int first_block, const CardSave** found) {
  return FindForEdit(check, first_block, found);
}

CardImage FormatCard() {
  CardImage card(kCardSize, 0x00);
  std::uint8_t* header = card.data() + FrameOffset(0);
  std::copy(kCardMark.begin(), kCardMark.end(), header);
  SealFrame(header);
  for (int block = 1; block <= kDataBlocks; ++block) {
    std::uint8_t* frame = DirectoryFrameOf(&card, block);
    frame[kStateOffset] = static_cast<std::uint8_t>(BlockState::kFree);
    WriteLe16(frame + kNextOffset, kNoNextBlock);
    SealFrame(frame);
  }
  for (int i = 0; i < kBrokenSectorFrames; ++i) {
    std::uint8_t* frame = card.data() + FrameOffset(kFirstBrokenSectorFrame + i);
    WriteLe32(frame + kBrokenSectorOffset, kNoBrokenSector);
    WriteLe16(frame + kNextOffset, kNoNextBlock);
    SealFrame(frame);
  }
  std::copy_n(header, kFrameSize, card.data() + FrameOffset(kWriteTestFrame));
  return card;
}

void MarkBlockDeleted(CardImage* card, int block) {
  std::uint8_t* frame = DirectoryFrameOf(card, block);
  frame[kStateOffset] = static_cast<std::uint8_t>(frame[kStateOffset] + kDeletedOffset);
  SealFrame(frame);
}

void MarkBlockInUse(CardImage* card, int block) {
  std::uint8_t* frame = DirectoryFrameOf(card, block);
  frame[kStateOffset] = static_cast<std::uint8_t>(frame[kStateOffset] - kDeletedOffset);
  SealFrame(frame);
}

Refusal DeleteSave(CardImage* card, int first_block) {
  // The chains are all that deleting depends on: no title is decoded.
  const CardCheck check = CheckCard(*card, CheckDepth::kStructure);
  const CardSave* save = nullptr;
  if (Refusal refusal = FindForEdit(check, first_block, &save); !refusal.ok()) return refusal;
  if (save->deleted) return About(RefusalKind::kAlreadyDeleted, first_block);
  // A save in use on a card of sound structure is whole; this holds to it.
  if (!save->complete) return About(RefusalKind::kChainDamaged, first_block);
  for (int block : save->blocks) MarkBlockDeleted(card, block);
  return Refusal();
}

Refusal DeleteSave(CardImage* card, int first_block, Refusal* restore) {
  const CardImage before = *card;
  if (Refusal refusal = DeleteSave(card, first_block); !refusal.ok()) return refusal;
  CardImage again = *card;
  *restore = RestoreSave(&again, first_block);
  if (restore->ok() && !(again == before)) {
    // Not reached for a save that was whole and in use: its states turn
    // back and nothing else changes. Promised only when it would be so.
    *restore = About(RefusalKind::kNotRestorable, first_block);
  }
  return Refusal();
}

Refusal NotRestorable(const CardSave& save) {
  Refusal refusal = About(RefusalKind::kNotRestorable, save.blocks[0]);
  refusal.loss = save.loss;
  refusal.other_block = save.loss_block;
  refusal.other_save = save.loss_other_save;
  refusal.count = save.blocks.size();
  refusal.size = save.declared_size;
  return refusal;
}

namespace {

// Gives the blocks of a chain their links as the console lays them: each
// to the next, the last to none; every frame sealed again.
void LinkInOrder(CardImage* card, const std::vector<int>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::uint8_t* frame = DirectoryFrameOf(card, chain[i]);
    const std::uint16_t next =
        i + 1 < chain.size() ? static_cast<std::uint16_t>(chain[i + 1] - 1) : kNoNextBlock;
    WriteLe16(frame + kNextOffset, next);
    SealFrame(frame);
  }
}

}  // namespace

Refusal RestoreSave(CardImage* card, int first_block) {
  const CardCheck check = CheckCard(*card, CheckDepth::kStructure);
  const CardSave* save = nullptr;
  if (Refusal refusal = FindForEdit(check, first_block, &save); !refusal.ok()) return refusal;
  if (!save->deleted) return About(RefusalKind::kNotDeleted, first_block);
  if (!save->Restorable()) return NotRestorable(*save);
  // A card holds one save of a name: the name as stored, byte for byte.
  const std::string name = DirectoryName(DirectoryFrameOf(*card, first_block));
  for (const CardSave& other : check.saves) {
    if (!other.deleted && DirectoryName(DirectoryFrameOf(*card, other.blocks[0])) == name) {
      Refusal refusal = About(RefusalKind::kNameInUse, first_block);
      refusal.other_block = other.blocks[0];
      refusal.text = save->file_name;
      return refusal;
    }
  }
  CardImage restored = *card;
  for (int block : save->blocks) MarkBlockInUse(&restored, block);
  if (save->chain_from_size) LinkInOrder(&restored, save->blocks);
  // The card as it would be: its structure sound, and the save on it in
  // use and whole, with the same blocks. Anything else, and it stays as it
  // was.
  const CardCheck after = CheckCard(restored, CheckDepth::kStructure);
  const auto back = std::find_if(after.saves.begin(), after.saves.end(),
                                 [&](const CardSave& s) { return s.blocks[0] == first_block; });
  if (StructuralProblem(after) || back == after.saves.end() || back->deleted || !back->complete ||
      back->blocks != save->blocks) {
    return About(RefusalKind::kNotRestorable, first_block);
  }
  *card = std::move(restored);
  return Refusal();
}

}  // namespace card_ferry

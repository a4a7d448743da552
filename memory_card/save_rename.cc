#include "memory_card/save_rename.h"

#include <algorithm>

#include "memory_card/card_text.h"
#include "memory_card/directory_frame.h"
#include "memory_card/save_edits.h"
#include "memory_card/single_save.h"

namespace card_ferry {
namespace {

Refusal AboutSave(RefusalKind kind, int first_block, const std::string& name = {}) {
  Refusal refusal(kind);
  refusal.block = first_block;
  refusal.text = name;
  return refusal;
}

}  // namespace

Refusal RefuseNewSaveName(const std::string& name) {
  if (!IsSaveName(name)) return AboutSave(RefusalKind::kNewNameNotSaveName, 0, name);
  // The check warns of any other start (kUnknownRegion), and a game looks
  // for its saves under a name of its own region.
  if (RegionName(std::string_view(name).substr(0, 2)).empty()) {
    return AboutSave(RefusalKind::kNewNameUnknownRegion, 0, name);
  }
  return Refusal();
}

Refusal RenameSave(CardImage* card, int first_block, const std::string& name,
                   std::vector<int>* deleted_namesakes) {
  if (Refusal refusal = RefuseNewSaveName(name); !refusal.ok()) {
    refusal.block = first_block;
    return refusal;
  }
  // The chains and the names as stored are all that renaming depends on.
  const CardCheck check = CheckCard(*card, CheckDepth::kStructure);
  const CardSave* save = nullptr;
  if (Refusal refusal = FindSaveToEdit(check, first_block, &save); !refusal.ok()) return refusal;
  if (save->deleted && !save->Restorable()) return NotRestorable(*save);
  if (!save->complete) return AboutSave(RefusalKind::kChainDamaged, first_block);
  std::uint8_t* frame = DirectoryFrameOf(card, first_block);
  if (DirectoryName(frame) == name) return AboutSave(RefusalKind::kAlreadyNamed, first_block, name);
  // A card holds one save in use of a name, compared as stored, byte for
  // byte, as restore compares it.
  std::vector<int> namesakes;
  for (const CardSave& other : check.saves) {
    if (other.blocks[0] == first_block ||
        DirectoryName(DirectoryFrameOf(*card, other.blocks[0])) != name) {
      continue;
    }
    if (!other.deleted) {
      Refusal refusal = AboutSave(RefusalKind::kNewNameInUse, first_block, name);
      refusal.other_block = other.blocks[0];
      return refusal;
    }
    if (other.Restorable()) namesakes.push_back(other.blocks[0]);
  }
  std::fill(frame + kNameOffset, frame + kNameOffset + kNameSize, 0);
  std::copy(name.begin(), name.end(), frame + kNameOffset);
  SealFrame(frame);
  if (deleted_namesakes) *deleted_namesakes = save->deleted ? std::vector<int>() : namesakes;
  return Refusal();
}

}  // namespace card_ferry

#include "cli/save_lookup.h"

#include <algorithm>
#include <vector>

#include "cli/card_io.h"

namespace card_ferry::cli {
namespace {

bool IsBlockNumber(const std::string& text) {
  return !text.empty() && text.size() <= 2 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Refusal FindSave(const CardCheck& check, const std::string& text, const CardSave** found) {
  if (IsBlockNumber(text)) {
    const int block = std::stoi(text);
    for (const CardSave& save : check.saves) {
      if (save.blocks[0] == block) {
        *found = &save;
        return Refusal();
      }
    }
    Refusal refusal(RefusalKind::kNoSaveInBlock);
    refusal.text = text;
    return refusal;
  }
  std::vector<const CardSave*> in_use, restorable;
  for (const CardSave& save : check.saves) {
    if (save.file_name != text) continue;
    if (!save.deleted) {
      in_use.push_back(&save);
    } else if (save.Restorable()) {
      restorable.push_back(&save);
    }
  }
  const std::vector<const CardSave*>& named = in_use.empty() ? restorable : in_use;
  if (named.size() == 1) {
    *found = named[0];
    return Refusal();
  }
  Refusal refusal(named.empty() ? RefusalKind::kNoSaveNamed : RefusalKind::kSeveralSavesNamed);
  refusal.text = text;
  for (const CardSave* save : named) refusal.blocks.push_back(save->blocks[0]);
  return refusal;
}

Refusal TakeFromCardAt(FileSystem& fs, const std::string& path, const std::string& which,
                       SingleSave* save, int* first_block) {
  CardFile card;
  if (Refusal refusal = ReadCardAt(fs, path, &card); !refusal.ok()) return refusal;
  const CardCheck check = CheckCard(card.image);
  const CardSave* found = nullptr;
  if (Refusal refusal = FindSave(check, which, &found); !refusal.ok()) return refusal;
  if (Refusal refusal = TakeSave(card.image, *found, save); !refusal.ok()) return refusal;
  *first_block = found->blocks[0];
  return Refusal();
}

}  // namespace card_ferry::cli

#include "card_commands/save_lookup.h"

#include <algorithm>
#include <vector>

#include "card_commands/card_io.h"

namespace card_ferry {
namespace {

bool IsBlockNumber(const std::string& text) {
  return !text.empty() && text.size() <= 2 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Refusal FindSave(const CardCheck& check, const std::string& text, const CardSave** found,
                 NameMeans means) {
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
  // A deleted save that cannot be brought back is named last, so that the
  // refusal says what became of it rather than that there is none.
  std::vector<const CardSave*> in_use, restorable, lost;
  for (const CardSave& save : check.saves) {
    if (save.file_name != text) continue;
    if (!save.deleted) {
      in_use.push_back(&save);
    } else if (save.Restorable()) {
      restorable.push_back(&save);
    } else {
      lost.push_back(&save);
    }
  }
  // A restore looks for the deleted saves first, and a lost one before the
  // one in use, so that its refusal says why.
  const bool deleted_first = means == NameMeans::kDeletedFirst;
  const std::vector<const CardSave*>* order[] = {&in_use, &restorable, &lost};
  if (deleted_first) order[0] = &restorable, order[1] = &lost, order[2] = &in_use;
  const std::vector<const CardSave*>& named = !order[0]->empty()   ? *order[0]
                                              : !order[1]->empty() ? *order[1]
                                                                   : *order[2];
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

Refusal EditSaveAt(FileSystem& fs, const std::string& path, const LockWait& wait,
                   const std::string& which, NameMeans means, const std::string& doing,
                   const SaveChange& change, CardSave* found, OpenElsewhere open_elsewhere) {
  return EditCardAt(
      fs, path, wait, doing,
      [&](CardFile* card) {
        const CardCheck check = CheckCard(card->image, CheckDepth::kStructure);
        const CardSave* save = nullptr;
        if (Refusal refusal = FindSave(check, which, &save, means); !refusal.ok()) return refusal;
        *found = *save;
        return change(&card->image, save->blocks[0]);
      },
      open_elsewhere);
}

}  // namespace card_ferry

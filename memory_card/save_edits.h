// The edits of a card image in place, as the console makes them: a blank
// card as formatting leaves it, a save deleted, and a deleted save brought
// back. Deleting changes nothing but the states in the save's directory
// frames, 51h-53h to A1h-A3h, and their checksums, so that every byte of the
// save stays and bringing it back gives the card as it was.
#ifndef MEMORY_CARD_SAVE_EDITS_H_
#define MEMORY_CARD_SAVE_EDITS_H_

#include "memory_card/card_check.h"
#include "memory_card/refusal.h"

namespace card_ferry {

// A card as formatting leaves it: frame 0 "MC", zeros and its checksum;
// the 15 directory frames free (state A0h, size 0, no next block); the 20
// frames of the broken-sector list empty (sector FFFFFFFFh, the FFFFh that
// formatting leaves at 08h); frame 63, the frame a card's writes are tested
// on, a copy of frame 0; every other byte zero. Its check finds nothing
// wrong.
CardImage FormatCard();

// The save that begins in first_block, for an edit of the card: refused
// when the card's structure is damaged (kDamagedCardNotChanged), with the
// first problem found, or when no save begins there (kNoSaveInBlock). *found
// points into check.
Refusal FindSaveToEdit(const CardCheck& check, int first_block, const CardSave** found);

// Marks the directory frame of a data block deleted (51h-53h to A1h-A3h),
// or a deleted one in use again (A1h-A3h to 51h-53h), and seals it; no other
// byte changes. The state must be one of those it turns.
void MarkBlockDeleted(CardImage* card, int block);
void MarkBlockInUse(CardImage* card, int block);

// Deletes the save in use that begins in first_block: every block of its
// chain is marked deleted. Refused, and the card not changed at all: a card
// whose structure is damaged (kDamagedCardNotChanged), no save beginning
// there (kNoSaveInBlock), a save deleted already (kAlreadyDeleted).
Refusal DeleteSave(CardImage* card, int first_block);

// The same, and in *restore what RestoreSave would then answer for the
// save: no refusal only when it would give back the card as it was before,
// byte for byte, so that a promise to bring the save back is one that
// restore keeps. A card on which an older deleted save's whole chain holds
// one of the save's blocks too, say, gets RestoreSave's refusal, which
// names that save.
Refusal DeleteSave(CardImage* card, int first_block, Refusal* restore);

// Brings back the deleted save that begins in first_block: every block of
// its chain is marked in use again. A save whose links were cut when it was
// deleted (its chain taken from its size) gets its links back as the
// console lays them, each block to the next and the last to none, so that
// the card holds it whole; the result is checked once more, and the card is
// only changed when the save is then whole and in use and the card's
// structure sound. Refused, and the card not changed at all: a card whose
// structure is damaged (kDamagedCardNotChanged), no save beginning there
// (kNoSaveInBlock), a save in use (kNotDeleted), one whose chain is not
// whole (kNotRestorable, with why), one whose name a save in use has
// (kNameInUse).
Refusal RestoreSave(CardImage* card, int first_block);

// The refusal of a deleted save that cannot be brought back whole, with why
// (CardSave::loss and what it names).
Refusal NotRestorable(const CardSave& save);

}  // namespace card_ferry

#endif  // MEMORY_CARD_SAVE_EDITS_H_

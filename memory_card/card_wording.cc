#include "memory_card/card_wording.h"

#include "card_image/card_image.h"
#include "memory_card/card_text.h"
#include "platform/status_text.h"

namespace card_ferry {
namespace {

std::string StateText(std::uint64_t state) {
  switch (static_cast<BlockState>(state)) {
    case BlockState::kFree:
      return "free";
    case BlockState::kFirst:
      return "the first block of a save";
    case BlockState::kMiddle:
      return "a middle block of a save";
    case BlockState::kLast:
      return "the last block of a save";
    case BlockState::kDeletedFirst:
    case BlockState::kDeletedMiddle:
    case BlockState::kDeletedLast:
      return "deleted";
    case BlockState::kUnusable:
      return "unusable";
  }
  return "in the unknown state " + Hex(static_cast<unsigned>(state), 2);
}

// Where a link starts: the save itself when it is its first block.
std::string LinkSource(const CardWarning& warning) {
  return warning.block == warning.save
             ? SaveInBlock(warning.save)
             : BlockName(warning.block) + " of " + SaveInBlock(warning.save);
}

// Where a link leads: a block, or the link as stored when it names none.
std::string LinkTarget(const CardWarning& warning) {
  return warning.other_block > 0 ? BlockName(warning.other_block)
                                 : Hex(static_cast<unsigned>(warning.found), 4);
}

// The frame of the header block that a checksum belongs to.
std::string HeaderFrameName(int frame) {
  if (frame == 0) return "The header frame";
  if (frame <= kDataBlocks) return "The directory frame of " + BlockName(frame);
  return "Entry " + std::to_string(frame - kFirstBrokenSectorFrame + 1) +
         " of the broken-sector list";
}

std::string SizeText(std::uint64_t size) {
  const std::string card = "The card is " + std::to_string(size) + " bytes, ";
  if (size < kCardSize) {
    const std::uint64_t blocks = size / kBlockSize;
    return card + "shorter than a whole card of " + std::to_string(kCardSize) + " bytes: " +
           (blocks == 0 ? std::string("not even its header block is whole.")
                        : "only " + std::to_string(blocks) + " of its " +
                              std::to_string(kCardBlocks) + " blocks are there.");
  }
  return card + std::to_string(size - kCardSize) + " more than a whole card of " +
         std::to_string(kCardSize) + " bytes; the bytes after the card are not read.";
}

}  // namespace

std::string WarningText(const CardWarning& w) {
  // A save by itself, in a file of its own, is simply "the save".
  const std::string save = w.save > 0 ? SaveInBlock(w.save) : std::string("the save");
  const std::string name = "The name of " + save;
  const std::string title = "The title frame of " + save;
  std::string text;
  switch (w.problem) {
    case CardProblem::kNotWholeCard:
      return SizeText(w.found);
    case CardProblem::kMissingCardFrame:
      return "The card does not begin with \"MC\", the mark of a formatted card: it is not a "
             "card image, or its header frame is damaged.";
    case CardProblem::kHeaderFrameNotBlank:
      return "The header frame holds " + std::to_string(w.found) +
             " non-zero bytes after \"MC\" where a formatted card has zeros.";
    case CardProblem::kBadChecksum:
      return HeaderFrameName(w.block) + " has a wrong checksum: its last byte is " +
             Hex(static_cast<unsigned>(w.found), 2) + ", the frame's other bytes need " +
             Hex(static_cast<unsigned>(w.expected), 2) + ".";
    case CardProblem::kUnknownBlockState:
      return "The directory frame of " + BlockName(w.block) + " has the unknown state " +
             Hex(static_cast<unsigned>(w.found), 2) + ".";
    case CardProblem::kUnusableBlock:
      return "The directory marks " + BlockName(w.block) + " as unusable.";
    case CardProblem::kBrokenSector:
      text = "The card lists sector " + std::to_string(w.found);
      text += w.found < static_cast<std::uint64_t>(kCardBlocks * kFramesPerBlock)
                  ? " (in " + BlockName(static_cast<int>(w.found / kFramesPerBlock)) + ")"
                  : std::string(", which is beyond the end of a card,");
      return text + " as broken; it keeps a replacement for it in its header block.";
    case CardProblem::kLastBlockLinksOn:
      text = BlockName(w.block) + " is marked as the last block of " + save + " but links on to " +
             LinkTarget(w) + ".";
      break;
    case CardProblem::kLinkToNoBlock:
      text = LinkSource(w) + " links to " + LinkTarget(w) +
             ", which names no block; the save is cut short there.";
      break;
    case CardProblem::kLinkBeyondCard:
      text =
          LinkSource(w) + " links to " + LinkTarget(w) + ", which is beyond the end of the card.";
      break;
    case CardProblem::kLinkToWrongBlock:
      text = LinkSource(w) + " links to " + LinkTarget(w) + ", which is " + StateText(w.expected) +
             ".";
      break;
    case CardProblem::kLinkLoop:
      text = save + " links from " + BlockName(w.block) + " back to " + LinkTarget(w) +
             ": its chain runs in a loop.";
      break;
    case CardProblem::kSharedBlock:
      text = BlockName(w.block) + " is linked into both " + SaveInBlock(w.other_block) + " and " +
             save + ".";
      break;
    case CardProblem::kChainEndsEarly:
      text = save + " ends at " + BlockName(w.block) +
             ", which is marked as a middle block, not as the last.";
      break;
    case CardProblem::kSizeNotWholeBlocks:
      text = save + " gives its size as " + std::to_string(w.found) +
             " bytes, which is not a whole number of blocks.";
      break;
    case CardProblem::kSizeMismatch:
      text = save + " gives its size as " + std::to_string(w.found) + " bytes (" +
             CountText(w.found / kBlockSize, "block", "blocks") + "), but its chain has " +
             CountText(w.expected, "block", "blocks") + ".";
      break;
    case CardProblem::kOrphanBlock:
      text =
          BlockName(w.block) + " is marked as " + StateText(w.found) + ", but no save links to it.";
      break;
    case CardProblem::kNameUnterminated:
      return name + " has no end: it fills its whole field.";
    case CardProblem::kNameMissing:
      text = save + " has no name.";
      break;
    case CardProblem::kNameNotText:
      return name + " holds bytes that are not plain text.";
    case CardProblem::kUnknownRegion:
      return name + " begins with \"" + w.code +
             "\", none of the region codes BI (Japan), BA (America) and BE (Europe).";
    case CardProblem::kNoTitleFrame:
      text =
          save + " does not begin with a title frame (\"SC\"), so the console would not list it.";
      break;
    case CardProblem::kBadIconFlag:
      return title + " has the icon flag " + Hex(static_cast<unsigned>(w.found), 2) +
             ", none of 0x11, 0x12 and 0x13 (an icon of 1, 2 or 3 frames), so the console "
             "would not list it.";
    case CardProblem::kBadTitleBlockCount:
      return title + " gives " + std::to_string(w.found) +
             " as its number of blocks, where 1 to 15 belong.";
  }
  return Sentence(std::move(text));
}

namespace {

// A sentence's end: the face's clause after a semicolon, when it has one.
std::string Ending(const std::string& clause) { return clause.empty() ? "." : "; " + clause + "."; }

constexpr const char* kSaveNameRule =
    "A save's name is 1 to 20 characters of plain ASCII text (letters, digits, signs and "
    "spaces): its region code, its product code and the game's own name for it.";

// What is wrong with a new name that is no save name, as the first sentence
// about it; the name is shown as a terminal may be given it.
std::string NewNameText(const std::string& name) {
  if (name.empty()) return "The new name is empty.";
  const std::string shown = "The new name \"" + TerminalText(name) + "\"";
  for (char c : name) {
    if (!IsPrintableAscii(static_cast<std::uint8_t>(c))) {
      return shown + " holds characters other than plain ASCII text.";
    }
  }
  return shown + " is " + CountText(name.size(), "character", "characters") + " long.";
}

}  // namespace

std::string NotBroughtBackText(const Refusal& r) {
  const std::string block = BlockName(r.other_block);
  if (r.kind() == RefusalKind::kNameInUse) {
    return "the save in use in " + block + " has the same name";
  }
  if (r.kind() != RefusalKind::kNotRestorable) return RefusalText(r);
  switch (r.loss) {
    case ChainLoss::kNone:
      break;
    case ChainLoss::kUsedByDeleted:
      return block + " has been used again, by " + SaveInBlock(r.other_save) +
             ", which has been deleted since";
    case ChainLoss::kUsedBySaveInUse:
      if (r.other_save == r.other_block) {
        return block + " has been used again, by the save in use that begins there";
      }
      return r.other_save > 0
                 ? block + " has been used again, by the save in use in " + BlockName(r.other_save)
                 : block + " has been used again";
    case ChainLoss::kSharedWithDeleted:
      return block + " is in the chain of the deleted save in " + BlockName(r.other_save) +
             " as well, and the card does not tell which of the two had it last";
    case ChainLoss::kBroken:
      return "its chain of blocks breaks off after " + block;
    case ChainLoss::kSizeDiffers:
      return "its size, " + CountText(r.size, "byte", "bytes") + ", is not that of the " +
             CountText(r.count, "block", "blocks") + " of its chain";
  }
  return "its chain of blocks is not whole";
}

std::string RefusalText(const Refusal& r, const FaceWords& face) {
  constexpr const char* kNotSingleSave = "File is not a single save: ";
  constexpr const char* kNothingPut = "Nothing was put on the card.";
  const std::string save = SaveInBlock(r.block);
  switch (r.kind()) {
    case RefusalKind::kNone:
      break;
    case RefusalKind::kReadFailed:
      return ReadFailureText(r.status);
    case RefusalKind::kWriteFailed:
      if (r.status.error() == FileError::kExists) return "File exists" + Ending(face.replace_file);
      return WriteFailureText(r.status);
    case RefusalKind::kEmptyFile:
      return "File is empty.";
    case RefusalKind::kCardLocked:
      return "Another cardferry has been changing the card for " +
             CountText(r.size, "second", "seconds") + "; nothing was written.";
    case RefusalKind::kCardChangedMeanwhile:
      if (r.count == 0) return "File changed while " + r.text + "; nothing was written.";
      if (r.status.ok()) {
        return "File changed while " + r.text +
               ", as the new card was being put in place: the card was put back as the other "
               "program wrote it.";
      }
      return "File changed while " + r.text +
             ", as the new card was being put in place, and the card as the other program wrote "
             "it could not be put back (" +
             ReasonText(r.status) + "); the card holds the edit.";
    case RefusalKind::kCardOpenElsewhere:
      return "The card is open in " + r.text +
             ", which would go on writing to the card it opened, not to the one an edit puts in "
             "its place, and lose what it saves; close the card there first, or give "
             "--even-if-open. Nothing was written.";
    case RefusalKind::kWrongFormat:
      return kWrongFormatMessage;
    case RefusalKind::kAlreadyInFormat:
      return "File is already in the " + r.text + " format.";
    case RefusalKind::kContainerNotWritable:
      return r.text;
    case RefusalKind::kNeedsWholeCard:
      return "A " + r.text + " file holds one whole card of " + std::to_string(kCardSize) +
             " bytes, and this card is " + CountText(r.size, "byte", "bytes") + ".";
    case RefusalKind::kCutCardLacksBlocks:
      return "The DexDrive file ends after " +
             BlockName(static_cast<int>(r.size / kBlockSize) - 1) +
             ", but the card's directory gives " + BlockName(r.block) +
             " to a save, and that block is not in the file: the card is not whole, so it is "
             "neither converted nor changed.";
    case RefusalKind::kSignatureFailed:
      return "The " + r.text +
             " could not be signed: this system's cryptography (AES-128 and HMAC-SHA1) is not "
             "available; nothing was written.";
    case RefusalKind::kNoCardBehindHeader:
      return "File holds only the " + std::to_string(r.size) + "-byte " + r.text +
             " header, with no card behind it.";
    case RefusalKind::kNotRestorable:
      return "The deleted save in " + BlockName(r.block) +
             " cannot be brought back: " + NotBroughtBackText(r) + ".";
    case RefusalKind::kChainDamaged:
      return "The chain of blocks of " + save + " is damaged, so the save is not whole.";
    case RefusalKind::kBlockBeyondCard:
      return Sentence(BlockName(r.other_block)) + " of " + save + " is beyond the end of the card.";
    case RefusalKind::kNoTitleFrame:
      return "The first block of " + save +
             " does not begin with a title frame (\"SC\"), so it is no save that a card can take.";
    case RefusalKind::kNameNotSaveName:
      return "The name of " + save +
             " is not 1 to 20 characters of plain text, so no card could take the save.";
    case RefusalKind::kNotASave:
      return kNotSingleSave + r.text + "; and this file is " + CountText(r.size, "byte", "bytes") +
             ", which fits none of them.";
    case RefusalKind::kHeaderWithoutName:
      return std::string(kNotSingleSave) +
             "its header holds no name of 1 to 20 characters of plain text.";
    case RefusalKind::kDeclaredSizeDiffers:
      return kNotSingleSave + ("its directory frame gives the save's size as " +
                               CountText(r.size, "byte", "bytes") + ", but " +
                               CountText(r.count, "byte", "bytes") + " of blocks follow it.");
    case RefusalKind::kRawNameNotSaveName:
      return "A raw save takes its name on the card from its file name, and that is not 1 to 20 "
             "characters of plain text." +
             (face.name_raw_save.empty() ? std::string() : " " + face.name_raw_save + ".");
    case RefusalKind::kRawNotWholeBlocks:
      return "File is not whole blocks of 8192 bytes (it is " + CountText(r.size, "byte", "bytes") +
             "), and its title frame gives no number of blocks from 1 to 15 to take it as.";
    case RefusalKind::kRawLongerThanTitle:
      return "File is " + CountText(r.size, "byte", "bytes") + ", longer than the " +
             CountText(r.count, "block", "blocks") + " (" +
             CountText(r.count * kBlockSize, "byte", "bytes") +
             ") its title frame gives, and not whole blocks.";
    case RefusalKind::kSaveNotWholeBlocks:
      return "The save is not whole blocks of 8192 bytes, so no file can hold it.";
    case RefusalKind::kNameOfNamedSave:
      return "File is a ." + r.text +
             " file, which carries the save's name itself; a name is given only to a raw save.";
    case RefusalKind::kIsCard:
      return "File is a memory card, not a single save.";
    case RefusalKind::kDamagedCard:
      return "Nothing was put on the card, which is damaged: " +
             (r.warning ? WarningText(*r.warning) : std::string());
    case RefusalKind::kSameName:
      return "The card holds a save named \"" + r.text + "\" already, in " + BlockName(r.block) +
             Ending(face.replace) + " " + kNothingPut;
    case RefusalKind::kNothingPut:
      return kNothingPut;
    case RefusalKind::kNoRoom:
      return "The save \"" + r.text + "\" needs " + CountText(r.count, "block", "blocks") +
             ", and the card has room for " + std::to_string(r.size) + ". " + kNothingPut;
    case RefusalKind::kNoSaveInBlock:
      return "No save begins in block " + r.text + Ending(face.list_saves);
    case RefusalKind::kNoSaveNamed:
      return "No save is named \"" + TerminalText(r.text) + "\"" + Ending(face.list_saves);
    case RefusalKind::kSeveralSavesNamed:
      return "The saves in " + BlocksText(r.blocks) + " are all named \"" + r.text +
             "\"; name one by its first block.";
    case RefusalKind::kDamagedCardNotChanged:
      return "The card was not changed, as it is damaged: " +
             (r.warning ? WarningText(*r.warning) : std::string());
    case RefusalKind::kAlreadyDeleted:
      return Sentence(save) + " is deleted already.";
    case RefusalKind::kNotDeleted:
      return Sentence(save) + " is in use, not deleted, so there is nothing to bring back.";
    case RefusalKind::kNameInUse:
      return "The deleted save in " + BlockName(r.block) + " is named \"" + r.text +
             "\", and so is the save in use in " + BlockName(r.other_block) +
             "; a card holds one save of a name, so it is not brought back.";
    case RefusalKind::kNoFormatInName:
      return "The name ends in none of the extensions of the formats that cardferry writes (" +
             r.text + ")" + Ending(face.choose_format);
    case RefusalKind::kNewNameNotSaveName:
      return NewNameText(r.text) + " " + kSaveNameRule;
    case RefusalKind::kNewNameUnknownRegion:
      return "The new name \"" + TerminalText(r.text) +
             "\" does not begin with a region code, BI (Japan), BA (America) or BE (Europe), "
             "as the name of a save does.";
    case RefusalKind::kAlreadyNamed:
      return Sentence(save) + " is named \"" + r.text + "\" already.";
    case RefusalKind::kNewNameInUse:
      return "The save in use in " + BlockName(r.other_block) + " is named \"" + r.text +
             "\"; a card holds one save of a name, so " + save + " is not renamed.";
    case RefusalKind::kNoPlaceForComment:
      return Sentence(r.text) +
             " has no place for a comment: only a DexDrive card (.gme) keeps comments, one for "
             "each block, in its header.";
    case RefusalKind::kCommentNotText:
      return "A DexDrive comment holds plain ASCII text alone (letters, digits, signs and "
             "spaces), and this one holds \"" +
             r.text + "\".";
    case RefusalKind::kCommentTooLong:
      return "The comment is " + CountText(r.size, "character", "characters") +
             ", and a DexDrive comment holds at most " + std::to_string(r.count) + ".";
    case RefusalKind::kAlreadyCommented:
      if (r.text.empty()) return Sentence(save) + " has no DexDrive comment to clear.";
      return "The DexDrive comment of " + save + " is \"" + r.text + "\" already.";
    case RefusalKind::kSavesDiffer:
      return "The save \"" + r.text + "\" differs from the one of that name in " + r.other +
             Ending(face.keep_both);
    case RefusalKind::kTooManyCardsForGame:
      return "The saves of " + r.text + " need " + CountText(r.count, "card", "cards") + ", and " +
             r.other + " keeps no more than " + std::to_string(r.size) + " for a game.";
    case RefusalKind::kFolderNotMade:
      return "Folder could not be made: " + ReasonText(r.status) + ".";
  }
  return {};
}

const char* ProblemKey(CardProblem problem) {
  switch (problem) {
    case CardProblem::kNotWholeCard:
      return "not-whole-card";
    case CardProblem::kMissingCardFrame:
      return "missing-card-mark";
    case CardProblem::kHeaderFrameNotBlank:
      return "header-frame-not-blank";
    case CardProblem::kBadChecksum:
      return "bad-checksum";
    case CardProblem::kUnknownBlockState:
      return "unknown-block-state";
    case CardProblem::kUnusableBlock:
      return "unusable-block";
    case CardProblem::kBrokenSector:
      return "broken-sector";
    case CardProblem::kLastBlockLinksOn:
      return "last-block-links-on";
    case CardProblem::kLinkToNoBlock:
      return "link-to-no-block";
    case CardProblem::kLinkBeyondCard:
      return "link-beyond-card";
    case CardProblem::kLinkToWrongBlock:
      return "link-to-wrong-block";
    case CardProblem::kLinkLoop:
      return "link-loop";
    case CardProblem::kSharedBlock:
      return "shared-block";
    case CardProblem::kChainEndsEarly:
      return "chain-ends-early";
    case CardProblem::kSizeNotWholeBlocks:
      return "size-not-whole-blocks";
    case CardProblem::kSizeMismatch:
      return "size-mismatch";
    case CardProblem::kOrphanBlock:
      return "orphan-block";
    case CardProblem::kNameUnterminated:
      return "name-unterminated";
    case CardProblem::kNameMissing:
      return "name-missing";
    case CardProblem::kNameNotText:
      return "name-not-text";
    case CardProblem::kUnknownRegion:
      return "unknown-region";
    case CardProblem::kNoTitleFrame:
      return "no-title-frame";
    case CardProblem::kBadIconFlag:
      return "bad-icon-flag";
    case CardProblem::kBadTitleBlockCount:
      return "bad-title-block-count";
  }
  return "unknown";
}

}  // namespace card_ferry

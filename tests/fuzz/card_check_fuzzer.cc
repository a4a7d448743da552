// libFuzzer target: container detection, the card check and its report, the
// title and icon decoders, the reading of single saves and putting them on a
// card, deleting saves and bringing them back, renaming them and writing
// their DexDrive comments, on any bytes at all.
// Besides the sanitizers' verdict it checks what must hold for every input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "card_containers/card_file.h"
#include "card_report/card_report.h"
#include "memory_card/card_check.h"
#include "memory_card/card_wording.h"
#include "memory_card/directory_frame.h"
#include "card_containers/save_containers.h"
#include "memory_card/save_edits.h"
#include "memory_card/save_rename.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "tests/card_fixtures.h"

namespace {

using namespace card_ferry;

void Require(bool condition) {
  if (!condition) std::abort();
}

CardFile FindTheContainer(const Bytes& bytes) {
  const CardFile file = SplitCardFile(bytes);
  // The file is its header and its image, nothing lost; nothing added but
  // the free blocks of zeros that make a cut DexDrive card whole.
  Require(file.header.size() + file.image.size() == bytes.size() + file.added_bytes);
  Require(FileBytes(file) == bytes);
  Require(std::all_of(file.image.end() - static_cast<std::ptrdiff_t>(file.added_bytes),
                      file.image.end(), [](std::uint8_t b) { return b == 0; }));
  Require(file.added_bytes == 0 || (file.image.size() == kCardSize && file.container &&
                                    file.container->id == ContainerId::kDexDrive));
  // A container found has no problems; a file of none has no notes.
  Require(file.container ? file.problems.empty() : file.notes.empty());
  for (const ContainerNote& note : file.notes) {
    Require(!note.text.empty() && note.text.back() == '.');
  }
  for (const std::string& text : file.problems) Require(!text.empty() && text.back() == '.');
  // A card wrapped in any container that takes it reads back as that
  // container with the same image.
  const bool card_mark = HasCardSignature(file.image);
  for (const Container& container : kContainers) {
    if (!card_mark && &container != file.container) continue;
    Bytes wrapped;
    if (!WrapCard(container, file.image, &file, &wrapped).ok()) continue;
    // A container that is signed is written with a signature that is right.
    Require(!container.signature ||
            CheckSignature(wrapped, *container.signature) == SignatureVerdict::kRight);
    const CardFile again = SplitCardFile(std::move(wrapped));
    Require(again.container == &container && again.image == file.image);
  }
  return file;
}

void CheckTheCard(const CardFile& file) {
  const CardImage& image = file.image;
  const CardCheck check = CheckCard(image);
  Require(check.image_size == image.size());
  Require(check.directory_frames >= 0 && check.directory_frames <= kCardBlocks - 1);
  Require(check.bad_directory_checksums <= check.directory_frames);
  Require(check.free_blocks + check.deleted_blocks + check.used_blocks <= check.directory_frames);
  // No block is in two saves that are in use, and every block is a data block.
  std::vector<int> owners(kCardBlocks, 0);
  for (const CardSave& save : check.saves) {
    Require(!save.blocks.empty());
    for (int block : save.blocks) {
      Require(block >= 1 && block < kCardBlocks);
      if (!save.deleted) Require(++owners[static_cast<std::size_t>(block)] == 1);
    }
    // The icon of every save whose icon frames are in the image.
    const std::size_t block_start = static_cast<std::size_t>(save.blocks[0]) * kBlockSize;
    const int frames = save.title_frame ? save.title_frame->IconFrames() : 0;
    if (frames > 0 &&
        block_start + kTitleFrameSize * static_cast<std::size_t>(1 + frames) <= image.size()) {
      const RgbaImage icon = DecodeIcon(image.data() + block_start, frames, 2);
      Require(icon.width == kIconSize * frames * 2 && icon.height == kIconSize * 2);
      Require(icon.pixels.size() == static_cast<std::size_t>(icon.width * icon.height) * 4);
    }
  }
  for (const CardWarning& warning : check.warnings) {
    const std::string text = WarningText(warning);
    Require(!text.empty() && text.back() == '.');
  }

  const CardReport report = MakeCardReport("card.mcr", file, check);
  const std::string text = ReportText(report);
  Require(!text.empty() && text.back() == '\n');
  const std::string json = ReportJson({report});
  Require(json.size() > 2 && json.front() == '[' && json[json.size() - 2] == ']');
}

// A save read from the bytes goes onto a blank card whole, and comes off it
// as it went on.
void PutTheSaveOnACard(const Bytes& file) {
  SaveReading reading;
  const Refusal read = ReadSaveFile(file, "BASLUS-00000FUZZ", &reading);
  Require(read.ok() || !RefusalText(read).empty());
  if (!read.ok()) return;
  const SingleSave& save = reading.save;
  Require(save.BlockCount() >= 1 && save.BlockCount() <= kCardBlocks - 1);
  CardImage card = testing::FormattedCard();
  std::vector<int> blocks;
  Require(PutSave(&card, save, false, &blocks).ok());
  Require(static_cast<int>(blocks.size()) == save.BlockCount());
  const CardCheck check = CheckCard(card);
  Require(check.saves.size() == 1 && check.saves[0].blocks == blocks);
  SingleSave taken;
  Require(TakeSave(card, check.saves[0], &taken).ok());
  Require(taken.name == save.name && taken.blocks == save.blocks);
}

// True when two images of one size differ in nothing but the state bytes
// (00h) and checksums (7Fh) of the directory frames of the blocks, and with
// links, their links (08h, 09h) too.
bool DifferOnlyInStates(const CardImage& a, const CardImage& b, const std::vector<int>& blocks,
                        bool links = false) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int frame = static_cast<int>(i / kFrameSize);
    const std::size_t at = i % kFrameSize;
    const bool state_or_checksum = at == 0 || at == kFrameSize - 1;
    const bool link = links && (at == 8 || at == 9);
    if (!(state_or_checksum || link) ||
        std::find(blocks.begin(), blocks.end(), frame) == blocks.end()) {
      return false;
    }
  }
  return true;
}

// Every save deleted (in use) or brought back (deleted): a refusal leaves
// the card as it was. A delete changes the states alone and says whether a
// restore would bring the save back, and the restore does exactly what it
// said: give the card back as it was, or refuse in the same words. A save
// brought back is in use and whole on a card of sound structure, with the
// states changed (and its links laid in order, when they had been cut),
// and can always be deleted again, which gives the card back as it was
// unless its links had been cut.
void EditEverySave(const CardImage& image) {
  const CardCheck check = CheckCard(image, CheckDepth::kStructure);
  for (const CardSave& save : check.saves) {
    const int first = save.blocks[0];
    CardImage card = image;
    if (!save.deleted) {
      Refusal promise;
      const Refusal edit = DeleteSave(&card, first, &promise);
      if (!edit.ok()) {
        Require(!RefusalText(edit).empty() && card == image);
        continue;
      }
      Require(card != image && DifferOnlyInStates(image, card, save.blocks));
      const CardImage edited = card;
      const Refusal back = RestoreSave(&card, first);
      Require(back.ok() == promise.ok());
      Require(back.ok() ? card == image
                        : card == edited && RefusalText(back) == RefusalText(promise) &&
                              !NotBroughtBackText(back).empty());
      continue;
    }
    const Refusal edit = RestoreSave(&card, first);
    if (!edit.ok()) {
      Require(!RefusalText(edit).empty() && card == image);
      continue;
    }
    Require(card != image && DifferOnlyInStates(image, card, save.blocks, save.chain_from_size));
    const CardCheck after = CheckCard(card, CheckDepth::kStructure);
    Require(std::none_of(after.warnings.begin(), after.warnings.end(),
                         [](const CardWarning& w) { return IsStructuralProblem(w.problem); }));
    const auto back_in_use = std::find_if(after.saves.begin(), after.saves.end(),
                                          [first](const CardSave& s) { return s.blocks[0] == first; });
    Require(back_in_use != after.saves.end() && !back_in_use->deleted && back_in_use->complete &&
            back_in_use->blocks == save.blocks);
    const CardImage restored = card;
    Require(DeleteSave(&card, first).ok());
    Require(save.chain_from_size ? DifferOnlyInStates(restored, card, save.blocks) : card == image);
  }
}

// True when two images of one size differ in nothing but the name (0Ah-1Eh)
// and the checksum (7Fh) of the directory frame of the block.
bool DifferOnlyInName(const CardImage& a, const CardImage& b, int block) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const std::size_t at = i % kFrameSize;
    if (static_cast<int>(i / kFrameSize) != block ||
        ((at < kNameOffset || at >= kNameOffset + kNameSize) && at != kFrameSize - 1)) {
      return false;
    }
  }
  return true;
}

// Every save renamed: a refusal leaves the card as it was; a rename changes
// the first frame's name and checksum alone, the saves and their chains stay
// as they were, the check reads the new name, and the old name back (when
// it is one that a save can be given) gives the card as it was.
void RenameEverySave(const CardImage& image) {
  const std::string name = "BASLUS-00000FUZZ";
  const CardCheck check = CheckCard(image, CheckDepth::kStructure);
  for (std::size_t i = 0; i < check.saves.size(); ++i) {
    const CardSave& save = check.saves[i];
    const int first = save.blocks[0];
    CardImage card = image;
    const Refusal renamed = RenameSave(&card, first, name);
    if (!renamed.ok()) {
      Require(!RefusalText(renamed).empty() && card == image);
      continue;
    }
    Require(card != image && DifferOnlyInName(image, card, first));
    const CardCheck after = CheckCard(card, CheckDepth::kStructure);
    Require(after.saves.size() == check.saves.size() &&
            after.warnings.size() == check.warnings.size());
    Require(after.saves[i].blocks == save.blocks && after.saves[i].deleted == save.deleted &&
            after.saves[i].file_name == name);
    // Back: refused only for a name that is none, or one that another
    // save in use has; the card as it was unless the old name's field held
    // more than the name and its 00h padding.
    const std::uint8_t* old_field = DirectoryFrameOf(image, first) + kNameOffset;
    const std::string old_name = DirectoryName(DirectoryFrameOf(image, first));
    const bool padded = std::all_of(old_field + old_name.size(), old_field + kNameSize,
                                    [](std::uint8_t b) { return b == 0; });
    const Refusal back = RenameSave(&card, first, old_name);
    if (!back.ok()) {
      Require(!RefuseNewSaveName(old_name).ok() || back.kind() == RefusalKind::kNewNameInUse);
    } else {
      Require(padded ? card == image : DifferOnlyInName(image, card, first));
    }
  }
}

// On a DexDrive card, every save given a comment: a refusal leaves the file
// as it was; a comment changes the 256 bytes of the save's first block in
// the header alone, and reads back.
void CommentEverySave(const CardFile& file) {
  if (!RefuseDexDriveComments(file).ok()) return;
  const std::string text = "fuzz";
  for (const CardSave& save : CheckCard(file.image, CheckDepth::kStructure).saves) {
    const int first = save.blocks[0];
    CardFile card = file;
    const Refusal commented = SetDexDriveComment(&card, first, text);
    Require(card.image == file.image);
    if (!commented.ok()) {
      Require(!RefusalText(commented).empty() && card.header == file.header);
      continue;
    }
    Require(DexDriveComment(card, first) == text);
    const std::size_t begin = 0x40 + static_cast<std::size_t>(first - 1) * kDexDriveCommentSize;
    for (std::size_t i = 0; i < card.header.size(); ++i) {
      Require(card.header[i] == file.header[i] ||
              (i >= begin && i < begin + kDexDriveCommentSize));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const CardFile card = FindTheContainer(file);
  CheckTheCard(card);
  EditEverySave(card.image);
  RenameEverySave(card.image);
  CommentEverySave(card);
  PutTheSaveOnACard(file);
  return 0;
}

#include "card_report/card_report.h"

#include "memory_card/card_text.h"
#include "card_containers/save_containers.h"
#include "memory_card/card_wording.h"
#include "memory_card/signature.h"

namespace card_ferry {
namespace {

const char* NoteKey(NoteKind kind) {
  switch (kind) {
    case NoteKind::kZeroedHeader:
      return "zeroed-header";
    case NoteKind::kCutCard:
      return "cut-card";
    case NoteKind::kDirectoryCopyDiffers:
      return "directory-copy-differs";
    case NoteKind::kComment:
      return "comment";
  }
  return "note";
}

// The kind of card. Raw images are the same bytes under many names, and
// one name serves several emulators (DuckStation's cards are .mcd, as
// bleem!'s), so a raw card is called by no more than its name says.
std::string KindText(const std::string& path, const CardFile& file) {
  if (!file.container) return "unknown format";
  if (file.container->id == ContainerId::kRaw) {
    const ContainerFormat* format = FormatOfPath(*file.container, path);
    return format ? "raw card (." + std::string(format->short_name) + ")" : "card image";
  }
  return std::string(file.container->name) + " card";
}

ReportSave SaveOf(const CardSave& save) {
  ReportSave report;
  if (!save.blocks.empty()) report.first_block = save.blocks[0];
  report.blocks = save.blocks;
  report.block_count = static_cast<int>(save.blocks.size());
  report.deleted = save.deleted;
  report.restorable = save.Restorable();
  report.chain_from_size = save.chain_from_size;
  report.complete = save.complete;
  if (save.title_frame) {
    report.title_frame_present = true;
    report.has_title_frame = save.title_frame->has_magic;
    report.title = save.title_frame->title;
    report.title_bytes = save.title_frame->title_bytes;
    report.icon_frames = save.title_frame->IconFrames();
    report.pocketstation = save.title_frame->pocketstation;
  }
  report.name = save.file_name;
  report.region_code = save.region_code;
  report.region = std::string(RegionName(save.region_code));
  report.product_code = save.product_code;
  return report;
}

// The verdict on a signed file's signature, in the report; remedy says
// what the console does with the file and how to sign it anew.
void AddSignature(CardReport& report, SignatureVerdict verdict, const std::string& remedy) {
  switch (verdict) {
    case SignatureVerdict::kRight:
      report.signature = "right";
      break;
    case SignatureVerdict::kWrong:
      report.signature = "wrong";
      report.problems.push_back({"signature-wrong", {}, "signature wrong: " + remedy});
      break;
    case SignatureVerdict::kNotChecked:
      report.notes.push_back({"signature-not-checked", 0,
                              "The signature could not be checked: this system's cryptography "
                              "(AES-128 and HMAC-SHA1) is not available."});
      break;
  }
}

}  // namespace

CardReport MakeCardReport(const std::string& path, const CardFile& file, const CardCheck& check) {
  CardReport report;
  report.path = path;
  if (file.container) {
    report.container = std::string(file.container->key);
    if (file.container->header_size > 0) report.container_name = std::string(file.container->name);
  }
  report.kind = KindText(path, file);
  // A cut DexDrive card is checked whole; the file is as long as it is.
  report.size = file.header.size() + check.image_size - file.added_bytes;
  report.header_size = file.header.size();
  report.whole_card = check.image_size == kCardSize;
  for (const ContainerNote& note : file.notes) {
    report.notes.push_back({NoteKey(note.kind), note.block, note.text});
  }
  report.directory_frames = check.directory_frames;
  report.bad_directory_checksums = check.bad_directory_checksums;
  for (const CardSave& save : check.saves) report.saves.push_back(SaveOf(save));
  report.used_blocks = check.used_blocks;
  report.deleted_blocks = check.deleted_blocks;
  report.free_blocks = check.free_blocks;
  // A file that is no container cardferry knows always has a problem: why
  // it is not taken as one, or the card mark that its bytes lack.
  for (const std::string& problem : file.problems) {
    report.problems.push_back({"not-a-container", {}, problem});
  }
  if (file.container && file.container->signature) {
    AddSignature(report, CheckSignature(FileBytes(file), *file.container->signature),
                 "a PSP / PS Vita will refuse this card; `cardferry convert --to vmp --force "
                 "CARD` signs it anew");
  }
  for (const CardWarning& warning : check.warnings) {
    report.problems.push_back(
        {ProblemKey(warning.problem), warning.Blocks(), WarningText(warning)});
  }
  return report;
}

CardReport MakeSaveFileReport(const std::string& path, const std::string& file_name,
                              const Bytes& file) {
  CardReport report;
  report.path = path;
  report.size = file.size();
  const SaveContainer* container = FindSaveContainer(file);
  if (!container) {  // not asked for such a file; said all the same
    report.kind = "unknown format";
    report.problems.push_back({"not-a-save", {}, RefusalText(NotASave(file.size()))});
    return report;
  }
  report.save_format = std::string(container->short_name);
  report.kind = "single save (" + std::string(container->name) +
                (container->id == SaveContainerId::kRaw ? "" : " ." + report.save_format) + ")";
  report.container_name = std::string(container->name);
  report.header_size = container->header_size;
  SaveReading reading;
  if (Refusal refusal = ReadSaveFile(file, file_name, &reading); !refusal.ok()) {
    report.problems.push_back({"not-a-save", {}, RefusalText(refusal)});
    return report;
  }
  if (!reading.note.empty()) report.notes.push_back({"padded", 0, reading.note});
  if (container->signature) {
    AddSignature(report, CheckSignature(file, *container->signature),
                 "a PS3 will refuse this save; `cardferry import CARD FILE` onto a card, then "
                 "`cardferry export CARD SAVE --to psv`, signs it anew");
  }
  std::vector<CardWarning> warnings;
  ReportSave save = SaveOf(CheckSaveFile(reading.save.directory_frame.data(), reading.save.blocks,
                                         &warnings));
  save.block_count = reading.save.BlockCount();
  report.saves.push_back(std::move(save));
  for (const CardWarning& warning : warnings) {
    report.problems.push_back({ProblemKey(warning.problem), warning.Blocks(), WarningText(warning)});
  }
  return report;
}

}  // namespace card_ferry

#include "card_report/card_report.h"

#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"

namespace card_ferry {
namespace {

const char* NoteKey(NoteKind kind) {
  switch (kind) {
    case NoteKind::kZeroedHeader:
      return "zeroed-header";
    case NoteKind::kSignatureNotChecked:
      return "signature-not-checked";
    case NoteKind::kDirectoryCopyDiffers:
      return "directory-copy-differs";
    case NoteKind::kComment:
      return "comment";
  }
  return "note";
}

// The kind of card, in the words of the emulators' own file types. Raw
// images are the same bytes under many names; only the name tells them apart.
std::string KindText(const std::string& path, const CardFile& file) {
  if (!file.container) return "unknown format";
  if (file.container->id == ContainerId::kRaw) {
    const ContainerFormat* format = FormatOfPath(*file.container, path);
    return format ? std::string(format->name) + " card" : "card image";
  }
  return std::string(file.container->name) + " card";
}

ReportSave SaveOf(const CardSave& save) {
  ReportSave report;
  report.first_block = save.blocks[0];
  report.blocks = save.blocks;
  report.deleted = save.deleted;
  report.restorable = save.Restorable();
  report.complete = save.complete;
  if (save.title_frame) {
    report.title_frame_present = true;
    report.has_title_frame = save.title_frame->has_magic;
    report.title = save.title_frame->title;
    report.title_bytes = save.title_frame->title_bytes;
    report.icon_frames = save.title_frame->IconFrames();
  }
  report.name = save.file_name;
  report.region_code = save.region_code;
  report.region = std::string(RegionName(save.region_code));
  report.product_code = save.product_code;
  return report;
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
  report.size = file.header.size() + check.image_size;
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
  for (const CardWarning& warning : check.warnings) {
    report.problems.push_back(
        {ProblemKey(warning.problem), warning.Blocks(), WarningText(warning)});
  }
  return report;
}

}  // namespace card_ferry

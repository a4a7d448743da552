#include "card_report/card_report.h"

#include "memory_card/card_text.h"

namespace card_ferry {
namespace {

// The file's size, and what its header and the bytes after it are.
std::string SizeText(const CardReport& report) {
  std::string text = CountText(report.size, "byte", "bytes") + ": ";
  if (report.header_size > 0) {
    text += report.container_name.empty()
                ? "a " + std::to_string(report.header_size) + "-byte header and "
                : "the " + std::to_string(report.header_size) + "-byte " + report.container_name +
                      " header and ";
  }
  return text + (report.whole_card ? "a whole card" : "not a whole card");
}

std::string DirectoryText(const CardReport& report) {
  if (report.directory_frames == 0) return "missing";
  std::string text = report.directory_frames == kDataBlocks
                         ? CountText(static_cast<std::size_t>(kDataBlocks), "frame", "frames")
                         : std::to_string(report.directory_frames) + " of " +
                               std::to_string(kDataBlocks) + " frames";
  if (report.bad_directory_checksums == 0) return text + ", checksums right";
  return text + ", " + std::to_string(report.bad_directory_checksums) + " with a wrong checksum";
}

// What a person recognises first, the title, then the rest of the save.
std::string SaveText(const ReportSave& save) {
  std::string text = BlockName(save.first_block) + ": ";
  if (!save.deleted) {
    text += "save";
  } else {
    text += save.restorable ? "deleted save, restorable," : "deleted save, not restorable,";
  }
  // No title frame at all when the block is beyond the end of the image,
  // which a warning says.
  if (save.title_frame_present && !save.has_title_frame) {
    text += " without a title frame";
  } else if (save.title_frame_present) {
    text += " \"" + save.title + "\"";
  }
  text += ", ";
  if (!save.product_code.empty()) text += save.product_code + ", ";
  if (!save.region.empty()) {
    text += save.region + ", ";
  } else if (!save.region_code.empty()) {
    text += "region \"" + save.region_code + "\", ";
  }
  text += CountText(save.blocks.size(), "block", "blocks");
  if (save.blocks.size() > 1) text += " (" + BlockList(save.blocks) + ")";
  return text + ", name \"" + save.name + "\"";
}

}  // namespace

std::string ReportText(const CardReport& report) {
  const std::string path = TerminalText(report.path);
  std::string text = path + ": " + report.kind + ", " + SizeText(report) + "\n";
  for (const ReportNote& note : report.notes) text += "  note: " + note.text + "\n";
  text += "  directory: " + DirectoryText(report) + "\n";
  if (report.saves.empty()) text += "  saves: none\n";
  for (const ReportSave& save : report.saves) text += "  " + SaveText(save) + "\n";
  text += "  blocks: " + std::to_string(report.used_blocks) + " in use, " +
          std::to_string(report.deleted_blocks) + " deleted, " +
          std::to_string(report.free_blocks) + " free\n";
  for (const ReportProblem& problem : report.problems) text += "  warning: " + problem.text + "\n";
  text += path + ": " +
          (report.problems.empty() ? std::string("no problems found")
                                   : CountText(report.problems.size(), "warning", "warnings")) +
          "\n";
  return text;
}

}  // namespace card_ferry

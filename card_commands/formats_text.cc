// The tables of card formats and single-save layouts that cardferry reads
// and writes, from the tables of containers.
#include <algorithm>
#include <array>
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/per_game_layouts.h"
#include "card_containers/card_containers.h"
#include "card_report/json_text.h"
#include "card_containers/save_containers.h"

namespace card_ferry {
namespace {

using Row = std::array<std::string, 5>;

// The rows aligned in columns two spaces apart.
std::string AlignedTable(const std::vector<Row>& rows) {
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string report;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    report += line + "\n";
  }
  return report;
}

std::string RowsJson(const std::vector<FormatRow>& rows) {
  std::string json = "[";
  for (const FormatRow& row : rows) {
    json += std::string(json.size() > 1 ? "," : "") + "{\"format\":" + JsonString(row.format) +
            ",\"name\":" + JsonString(row.name) + ",\"header\":" + JsonString(row.header) +
            ",\"access\":" + JsonString(row.access) + ",\"used_by\":" + JsonString(row.used_by) +
            ",\"refusal\":" + JsonString(row.refusal) + "}";
  }
  return json + "]";
}

}  // namespace

// The table of card formats, one aligned row for each, then how each
// container is recognised and why the ones that are not written are not;
// then the same for single saves.
std::string FormatsText() {
  std::vector<Row> cards = {{"FORMAT", "NAME", "HEADER", "ACCESS", "USED BY"}};
  for (const FormatRow& row : FormatRows()) {
    cards.push_back({row.format, row.name, row.header, row.access, row.used_by});
  }
  std::vector<Row> saves = {{"SAVE FORMAT", "NAME", "HEADER", "ACCESS", "USED BY"}};
  for (const FormatRow& row : SaveFormatRows()) {
    saves.push_back({row.format, row.name, row.header, row.access, row.used_by});
  }
  std::string report = AlignedTable(cards);
  report += "\nThe container is found from the bytes, never from the name:\n";
  for (const Container& container : kContainers) {
    report += "  " + std::string(container.name) + ": " + RecognitionText(container) + "\n";
  }
  for (const Container& container : kContainers) {
    if (container.Writable()) continue;
    for (const ContainerFormat& format : container.formats) {
      report += "Not written: " + std::string(format.short_name) + ". " +
                std::string(container.write_refusal) + "\n";
    }
  }
  report += "\nSingle saves, for export and import, also found from the bytes:\n\n";
  report += AlignedTable(saves);
  for (const SaveContainer& container : kSaveContainers) {
    report += "  " + std::string(container.short_name) + ": " + SaveRecognitionText(container) +
              "\n";
  }
  for (const SaveContainer& container : kSaveContainers) {
    if (!container.Writable()) {
      report += "Not written: " + std::string(container.short_name) + ". " +
                std::string(container.write_refusal) + "\n";
    }
  }
  return report;
}

std::string FormatsJson() {
  std::string layouts;
  for (const PerGameLayout& layout : kPerGameLayouts) {
    const Container& container = ContainerOf(layout.container);
    layouts += std::string(layouts.empty() ? "" : ",") +
               "{\"layout\":" + JsonString(std::string(layout.key)) +
               ",\"name\":" + JsonString(std::string(layout.name)) +
               ",\"example\":" + JsonString(std::string(layout.example)) +
               ",\"refusal\":" +
               JsonString(container.Writable() ? "" : std::string(container.write_refusal)) + "}";
  }
  return "{\"cards\":" + RowsJson(FormatRows()) + ",\"saves\":" + RowsJson(SaveFormatRows()) +
         ",\"layouts\":[" + layouts + "]}";
}

}  // namespace card_ferry

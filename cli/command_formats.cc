// cardferry formats: the table of card formats that it reads and writes,
// from the table of containers.
#include <algorithm>
#include <array>
#include <vector>

#include "card_containers/card_containers.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

// The table, one aligned row for each format, then how each container is
// recognised and why the ones that are not written are not.
std::string FormatsReport() {
  std::vector<std::array<std::string, 5>> rows = {
      {"FORMAT", "NAME", "HEADER", "ACCESS", "USED BY"}};
  for (const FormatRow& row : FormatRows()) {
    rows.push_back({row.format, row.name, row.header, row.access, row.used_by});
  }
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
  return report;
}

class FormatsCommand final : public Command {
 public:
  void Define(CLI::App&) override {}
  int Run(const CommandIo& io) override {
    io.out << FormatsReport() << std::flush;
    return kExitSuccess;
  }
};

}  // namespace

std::unique_ptr<Command> MakeFormatsCommand() { return std::make_unique<FormatsCommand>(); }

}  // namespace card_ferry::cli

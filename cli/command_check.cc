// cardferry check: reads each named card and says what is on it and what
// looks wrong, as text or as JSON. It never writes anything.
#include <utility>
#include <vector>

#include "card_report/card_report.h"
#include "cli/card_io.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class CheckCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("files", paths_, "The cards to check")->type_name("FILE");
    command.add_flag("--json", json_,
                     "Print one JSON array with an object for each card instead of the text "
                     "report (see cardferry(1) for its fields)");
  }

  int Run(const CommandIo& io) override {
    bool all_healthy = true;
    std::vector<CardReport> reports;
    for (const std::string& path : paths_) {
      Bytes file;
      if (Refusal refusal = ReadFileAt(io.fs, path, &file); !refusal.ok()) {
        all_healthy = io.Fail(path, refusal);
        continue;
      }
      const CardFile card = SplitCardFile(std::move(file));
      CardReport report = MakeCardReport(path, card, CheckCard(card.image));
      all_healthy = report.Healthy() && all_healthy;
      if (json_) {
        reports.push_back(std::move(report));
      } else {
        io.out << ReportText(report) << std::flush;
      }
    }
    if (json_) io.out << ReportJson(reports) << std::flush;
    return all_healthy ? kExitSuccess : kExitFailure;
  }

  std::vector<std::string>* FileList() override { return &paths_; }

 private:
  std::vector<std::string> paths_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeCheckCommand() { return std::make_unique<CheckCommand>(); }

}  // namespace card_ferry::cli

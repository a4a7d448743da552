// cardferry export: its options, for ExportSave. The card is not changed.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class ExportCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The card")->required()->type_name("CARD");
    AddSaveArgument(command, &request_.save);
    command
        .add_option("-o,--output", request_.output,
                    "The file to write; unless given, the save's name with .mcs (with --to psv "
                    "the name the PS3 gives it), here")
        ->type_name("FILE")
        ->check(NotEmpty("file"));
    command
        .add_option("--to", request_.layout,
                    "The layout to write (mcs, psx, psv, raw), in any letter case; -o's "
                    "extension unless given")
        ->type_name("FORMAT")
        ->transform(SaveFormatName());
    command.add_flag("-f,--force", request_.force, "Replace an output that exists");
  }

  int Run(const CommandIo& io) override { return ExitStatus(ExportSave(io.fs, request_, io.output)); }

 private:
  ExportRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace card_ferry::cli

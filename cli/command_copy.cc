// cardferry copy: its options, for CopySave.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class CopyCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("source", request_.source_card, "The card to copy from")
        ->required()
        ->type_name("SOURCE_CARD");
    AddSaveArgument(command, &request_.save);
    command.add_option("target", request_.target_card, "The card to copy onto")
        ->required()
        ->type_name("TARGET_CARD");
    command.add_flag("--replace", request_.replace, "Replace a save of the same name on it");
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override { return ExitStatus(CopySave(io.fs, request_, io.output)); }

 private:
  CopyRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeCopyCommand() { return std::make_unique<CopyCommand>(); }

}  // namespace card_ferry::cli

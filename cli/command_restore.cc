// cardferry restore: its options, for RestoreSaveAt.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class RestoreCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The card")->required()->type_name("CARD");
    AddSaveArgument(command, &request_.save, "The deleted save");
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override {
    return ExitStatus(RestoreSaveAt(io.fs, request_, io.output));
  }

 private:
  SaveEditRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace card_ferry::cli

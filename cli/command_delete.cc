// cardferry delete: its options, for DeleteSaveAt.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class DeleteCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The card")->required()->type_name("CARD");
    AddSaveArgument(command, &request_.save);
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override {
    return ExitStatus(DeleteSaveAt(io.fs, request_, io.output));
  }

 private:
  SaveEditRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeDeleteCommand() { return std::make_unique<DeleteCommand>(); }

}  // namespace card_ferry::cli

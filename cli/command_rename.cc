// cardferry rename: its options, for RenameSaveAt.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class RenameCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The card")->required()->type_name("CARD");
    AddSaveArgument(command, &request_.save);
    command
        .add_option("name", request_.name,
                    "Its new name: region code (BI, BA or BE), product code and the game's own "
                    "name, 1 to 20 characters of plain ASCII text")
        ->required()
        ->type_name("NEWNAME");
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override {
    return ExitStatus(RenameSaveAt(io.fs, request_, io.output));
  }

 private:
  RenameRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeRenameCommand() { return std::make_unique<RenameCommand>(); }

}  // namespace card_ferry::cli

// cardferry comment: its options, for CommentSaveAt.
#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class CommentCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The DexDrive card")->required()->type_name("CARD");
    AddSaveArgument(command, &request_.save);
    command
        .add_option("text", request_.text,
                    "The comment: up to 255 characters of plain ASCII text; \"\" clears it")
        ->required()
        ->type_name("TEXT");
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override {
    return ExitStatus(CommentSaveAt(io.fs, request_, io.output));
  }

 private:
  CommentRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeCommentCommand() { return std::make_unique<CommentCommand>(); }

}  // namespace card_ferry::cli

// cardferry import: its options, for ImportSaves.
#include <vector>

#include "card_commands/card_commands.h"
#include "cli/command.h"

namespace card_ferry::cli {
namespace {

class ImportCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", request_.card, "The card")->required()->type_name("CARD");
    command.add_option("files", request_.files, "The saves to put on it")->type_name("FILE");
    command.add_flag("--replace", request_.replace, "Replace a save of the same name on the card");
    command
        .add_option("--name", request_.name,
                    "The name on the card of a raw save whose file name is not a save's name "
                    "(one file)")
        ->type_name("NAME")
        ->check(SaveNameValidator());
    AddEvenIfOpen(command, &request_.even_if_open);
  }

  int Run(const CommandIo& io) override {
    if (!request_.name.empty() && request_.files.size() != 1) {
      io.err << "cardferry: --name names one save, and " << request_.files.size()
             << " files are given; give it with one file." << std::endl;
      return kExitUsage;
    }
    return ExitStatus(ImportSaves(io.fs, request_, io.output));
  }

  std::vector<std::string>* FileList() override { return &request_.files; }

 private:
  ImportRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace card_ferry::cli

// cardferry restore: a deleted save brought back, in the card file itself,
// when its blocks are all still as the directory left them and no save in
// use has its name.
#include <vector>

#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/save_lookup.h"
#include "memory_card/card_text.h"
#include "memory_card/save_edits.h"

namespace card_ferry::cli {
namespace {

class RestoreCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card")->required()->type_name("CARD");
    command
        .add_option("save", save_,
                    "The deleted save: its first block, or its name as check shows it")
        ->required()
        ->type_name("SAVE");
    AddEvenIfOpen(command, &even_if_open_);
  }

  int Run(const CommandIo& io) override {
    // A name means the deleted save of that name, though one in use has it.
    CardSave save;
    const Refusal refusal = EditSaveAt(io.fs, card_, EditWait(io, card_), save_,
                                       NameMeans::kDeletedFirst, "the save was being brought back",
                                       RestoreSave, &save, OpenElsewhereFor(even_if_open_));
    if (!refusal.ok()) return io.End(card_, refusal);
    io.out << TerminalText(card_) << " block " << save.blocks[0] << ": restored \""
           << save.file_name << "\" (" << BlocksText(save.blocks) << ")" << std::endl;
    return kExitSuccess;
  }

 private:
  std::string card_;
  std::string save_;  // its first block ("7") or its name as check shows it
  bool even_if_open_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace card_ferry::cli

// cardferry delete: one save deleted as the console deletes it, in the
// card file itself: only the states of its directory frames change, so
// that 'cardferry restore' can bring it back.
#include <vector>

#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/path_text.h"
#include "cli/save_lookup.h"
#include "memory_card/card_text.h"
#include "memory_card/save_edits.h"

namespace card_ferry::cli {
namespace {

class DeleteCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card")->required()->type_name("CARD");
    command.add_option("save", save_, "The save: its first block, or its name as check shows it")
        ->required()
        ->type_name("SAVE");
    AddEvenIfOpen(command, &even_if_open_);
  }

  int Run(const CommandIo& io) override {
    CardSave save;
    Refusal restore;  // what restore would then say of the save
    const Refusal refusal = EditSaveAt(
        io.fs, card_, EditWait(io, card_), save_, NameMeans::kInUseFirst,
        "the save was being deleted",
        [&restore](CardImage* card, int first_block) {
          return DeleteSave(card, first_block, &restore);
        },
        &save, OpenElsewhereFor(even_if_open_));
    if (!refusal.ok()) return io.End(card_, refusal);
    io.out << TerminalText(card_) << " block " << save.blocks[0] << ": deleted \"" << save.file_name
           << "\" (" << BlocksText(save.blocks) << ")"
           << RestoreHint(card_, save.blocks[0], restore) << std::endl;
    return kExitSuccess;
  }

 private:
  std::string card_;
  std::string save_;  // its first block ("7") or its name as check shows it
  bool even_if_open_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeDeleteCommand() { return std::make_unique<DeleteCommand>(); }

}  // namespace card_ferry::cli

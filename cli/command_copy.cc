// cardferry copy: one save from a card onto another, whatever kinds of card
// files they are. The target card is written once, with the safe write.
#include <vector>

#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/save_lookup.h"
#include "memory_card/card_text.h"

namespace card_ferry::cli {
namespace {

class CopyCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("source", source_card_, "The card to copy from")
        ->required()
        ->type_name("SOURCE_CARD");
    command.add_option("save", save_, "The save: its first block, or its name as check shows it")
        ->required()
        ->type_name("SAVE");
    command.add_option("target", target_card_, "The card to copy onto")
        ->required()
        ->type_name("TARGET_CARD");
    command.add_flag("--replace", replace_, "Replace a save of the same name on it");
    AddEvenIfOpen(command, &even_if_open_);
  }

  int Run(const CommandIo& io) override {
    // All of it under the target card's lock: the target is read there
    // first, so that one that cannot be written is refused before the save
    // is even looked for, and no other cardferry's write of it ever meets a
    // read. What is wrong with the source is said of the source.
    SingleSave save;
    int first_block = 0;
    Refusal source_refusal;
    std::vector<int> blocks;
    const auto put = [&](CardFile* card) {
      source_refusal = TakeFromCardAt(io.fs, source_card_, save_, &save, &first_block);
      if (!source_refusal.ok()) return source_refusal;
      if (Refusal refusal = PutSave(&card->image, save, replace_, &blocks); !refusal.ok()) {
        return refusal;
      }
      for (int block : blocks) ClearDexDriveComment(card, block);
      return Refusal();
    };
    if (Refusal refusal =
            EditCardAt(io.fs, target_card_, EditWait(io, target_card_),
                       "the save was being put on it", put, OpenElsewhereFor(even_if_open_));
        !refusal.ok()) {
      return io.End(source_refusal.ok() ? target_card_ : source_card_, refusal);
    }
    io.out << TerminalText(source_card_) << " block " << first_block << " -> "
           << TerminalText(target_card_) << ", " << BlocksText(blocks) << std::endl;
    return kExitSuccess;
  }

 private:
  std::string source_card_;
  std::string save_;
  std::string target_card_;
  bool replace_ = false;
  bool even_if_open_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeCopyCommand() { return std::make_unique<CopyCommand>(); }

}  // namespace card_ferry::cli

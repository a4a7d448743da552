// cardferry export: one save into a single-save file, a .mcs file or a raw
// save. The card is not changed.
#include "cli/command.h"
#include "cli/path_text.h"
#include "cli/save_lookup.h"
#include "memory_card/card_text.h"
#include "platform/ascii_case.h"

namespace card_ferry::cli {
namespace {

bool EndsWithMcs(const std::string& path) {
  const std::string name = FileNameOf(path);
  return name.size() >= 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".mcs");
}

class ExportCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card")->required()->type_name("CARD");
    command.add_option("save", save_, "The save: its first block, or its name as check shows it")
        ->required()
        ->type_name("SAVE");
    command
        .add_option("-o,--output", out_file_,
                    "The file to write; the save's name with .mcs, here, unless given")
        ->type_name("FILE")
        ->check(NotEmpty("file"));
    command.add_flag("-f,--force", force_, "Replace an output that exists");
  }

  int Run(const CommandIo& io) override {
    SingleSave save;
    int first_block = 0;
    if (Refusal refusal = TakeFromCardAt(io.fs, card_, save_, &save, &first_block); !refusal.ok()) {
      return io.End(card_, refusal);
    }
    // A name ending in .mcs gets a .mcs file, any other a raw save.
    const std::string target = out_file_.empty() ? FileNameForSave(save.name) + ".mcs" : out_file_;
    const Bytes bytes = EndsWithMcs(target) ? McsFile(save) : RawSave(save);
    if (Status status = WriteFileSafely(io.fs, target, bytes, IfExistsFor(force_)); !status.ok()) {
      io.Fail(target, Refusal::Write(status));
      return kExitFailure;
    }
    io.out << TerminalText(card_) << " block " << first_block << " -> " << TerminalText(target)
           << std::endl;
    return kExitSuccess;
  }

 private:
  std::string card_;
  std::string save_;      // its first block ("7") or its name as check shows it
  std::string out_file_;  // empty: the save's name with .mcs, here
  bool force_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace card_ferry::cli

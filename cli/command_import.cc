// cardferry import: single-save files of any layout that cardferry reads
// (.mcs, the cheat devices' .psx, the PS3's .psv, raw saves) onto a card, into its
// free blocks. The card is written once, when every save has found its
// place, and all at once: when anything fails, it keeps every byte.
#include <utility>
#include <vector>

#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/path_text.h"
#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"
#include "memory_card/save_containers.h"
#include "memory_card/single_save.h"

namespace card_ferry::cli {
namespace {

class ImportCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card")->required()->type_name("CARD");
    command.add_option("files", files_, "The saves to put on it")->type_name("FILE");
    command.add_flag("--replace", replace_, "Replace a save of the same name on the card");
    command
        .add_option("--name", name_,
                    "The name on the card of a raw save whose file name is not a save's name "
                    "(one file)")
        ->type_name("NAME")
        ->check(SaveNameValidator());
    AddEvenIfOpen(command, &even_if_open_);
  }

  int Run(const CommandIo& io) override {
    if (!name_.empty() && files_.size() != 1) {
      io.err << "cardferry: --name names one save, and " << files_.size()
             << " files are given; give it with one file." << std::endl;
      return kExitUsage;
    }
    // All of it under the card's lock: the card is read there first, so
    // that one that cannot be written is refused before anything else is
    // weighed, and no other cardferry's write of it ever meets a read.
    std::vector<std::string> lines;
    const auto put_all = [&](CardFile* card) {
      // Every file is read before the card changes, so that one bad file
      // leaves the card as it was.
      std::vector<SaveReading> readings;
      bool all_read = true;
      for (const std::string& file : files_) {
        SaveReading reading;
        if (Refusal refusal = ReadSave(io.fs, file, name_, &reading); !refusal.ok()) {
          // What a person can do about a raw save's file name is cardferry's to say.
          all_read = refusal.kind() == RefusalKind::kRawNameNotSaveName
                         ? io.Fail(file, RefusalText(refusal) + " Give --name NAME to name it.")
                         : io.Fail(file, refusal);
          continue;
        }
        readings.push_back(std::move(reading));
      }
      if (!all_read) return Refusal(RefusalKind::kNothingPut);
      for (std::size_t i = 0; i < readings.size(); ++i) {
        std::vector<int> blocks;
        if (Refusal refusal = PutSave(&card->image, readings[i].save, replace_, &blocks);
            !refusal.ok()) {
          return refusal;
        }
        // A comment in the card file's header belongs to the save it was
        // written for, not to the one that now takes its blocks.
        for (int block : blocks) ClearDexDriveComment(card, block);
        // What was done to read a file is said with its line.
        const std::string file = TerminalText(files_[i]);
        if (!readings[i].note.empty()) lines.push_back(file + ": " + readings[i].note);
        lines.push_back(file + " -> " + TerminalText(card_) + ", " + BlocksText(blocks));
      }
      return Refusal();
    };
    if (Refusal refusal =
            EditCardAt(io.fs, card_, EditWait(io, card_), "the saves were being put on it", put_all,
                       OpenElsewhereFor(even_if_open_));
        !refusal.ok()) {
      return io.End(card_, refusal);
    }
    for (const std::string& line : lines) io.out << line << std::endl;
    return kExitSuccess;
  }

  std::vector<std::string>* FileList() override { return &files_; }

 private:
  // Only what a save file can hold is read, and a byte more: a file of any
  // size is refused without being read whole. name, when given, is the name
  // of a raw save, which otherwise takes its file's name.
  static Refusal ReadSave(FileSystem& fs, const std::string& file, const std::string& name,
                          SaveReading* reading) {
    Bytes bytes;
    std::uint64_t length = 0;
    if (Refusal refusal = ReadCardFileStartAt(fs, file, &bytes, &length); !refusal.ok()) {
      return refusal;
    }
    // A card of any container is no single save, whatever its size.
    if (FindContainer(bytes)) return Refusal(RefusalKind::kIsCard);
    if (length > bytes.size()) {
      Refusal refusal(RefusalKind::kNotASave);
      refusal.size = length;
      return refusal;
    }
    if (!name.empty()) {
      const SaveContainer* container = FindSaveContainer(bytes);
      if (container != nullptr && container->id != SaveContainerId::kRaw) {
        Refusal refusal(RefusalKind::kNameOfNamedSave);
        refusal.text = std::string(container->short_name);
        return refusal;
      }
    }
    return ReadSaveFile(bytes, name.empty() ? FileNameOf(file) : name, reading);
  }

  std::string card_;
  std::vector<std::string> files_;  // .mcs files and raw saves
  std::string name_;                // the name of a raw save, for one file
  bool replace_ = false;            // replace saves of the same name
  bool even_if_open_ = false;       // though another program has the card open
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace card_ferry::cli

// cardferry new: a formatted blank card, in the container that its name's
// extension (or --to) asks for, written with the safe write; an existing
// file is kept unless --force is given.
#include <optional>

#include "card_containers/card_file.h"
#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/path_text.h"
#include "memory_card/card_text.h"
#include "memory_card/save_edits.h"

namespace card_ferry::cli {
namespace {

// The format that the file name's extension names; none without one.
std::optional<FormatChoice> FormatOfName(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return FindFormat(std::string_view(name).substr(dot + 1));
}

// ".mcr, .mcd, ..., .gme": the extensions of the formats that are written,
// in the order of the table.
std::string WrittenExtensions() {
  std::string text;
  for (const Container& container : kContainers) {
    if (!container.Writable()) continue;
    for (const ContainerFormat& format : container.formats) {
      if (!text.empty()) text += ", ";
      text += "." + std::string(format.short_name);
    }
  }
  return text;
}

class NewCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card file to make")
        ->required()
        ->type_name("CARD")
        ->check(NotEmpty("file"));
    command
        .add_option("--to", format_name_,
                    "The format of the card, in any letter case; the name's extension unless "
                    "given")
        ->type_name("FORMAT")
        ->transform(FormatName());
    command.add_flag("-f,--force", force_, "Replace a file that exists");
  }

  int Run(const CommandIo& io) override {
    // The option's transform has turned a given name into one of the table's.
    const std::optional<FormatChoice> choice =
        format_name_.empty() ? FormatOfName(card_) : FindFormat(format_name_);
    if (!choice) {
      Refusal refusal(RefusalKind::kNoFormatInName);
      refusal.text = WrittenExtensions();
      io.Fail(card_, refusal);
      return kExitUsage;
    }
    Bytes file;
    if (Refusal refusal = WrapCard(*choice->container, FormatCard(), nullptr, &file);
        !refusal.ok()) {
      return io.End(card_, refusal);
    }
    // A card replaced with --force is replaced under its edit lock, as
    // convert replaces one, so that no edit of it is in progress meanwhile.
    std::unique_ptr<FileLock> lock;
    if (force_) {
      const LockWait wait = EditWait(io, card_);
      // Nothing to lock (no file, or no file that could be replaced) is for
      // the write to say.
      const Status locked = LockForEditWaiting(io.fs, card_, wait, &lock);
      if (locked.error() == FileError::kLocked) return io.End(card_, LockRefusal(locked, wait));
    }
    // The lock lets go of what would keep the card from being replaced.
    const auto before_replacing = [&lock] {
      if (lock) lock->BeforeReplace();
      return Status();
    };
    if (Status status =
            WriteFileSafely(io.fs, card_, file, IfExistsFor(force_), nullptr, before_replacing);
        !status.ok()) {
      return io.End(card_, Refusal::Write(status));
    }
    io.out << TerminalText(card_) << ": a new blank card (" << choice->format->name << ")"
           << std::endl;
    return kExitSuccess;
  }

 private:
  std::string card_;
  std::string format_name_;  // empty: the format that the name's extension names
  bool force_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeNewCommand() { return std::make_unique<NewCommand>(); }

}  // namespace card_ferry::cli

#include "cli/command.h"

#include "card_containers/card_containers.h"
#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"
#include "memory_card/single_save.h"
#include "platform/status_text.h"

namespace card_ferry::cli {

bool CommandIo::Fail(const std::string& path, const std::string& message) const {
  err << "cardferry: " << TerminalText(path) << ": " << message << std::endl;
  return false;
}

bool CommandIo::Fail(const std::string& path, const Refusal& refusal) const {
  return Fail(path, RefusalText(refusal));
}

LockWait EditWait(const CommandIo& io, const std::string& path) {
  LockWait wait;
  wait.on_notice = [&io, path] {
    io.err << "cardferry: " << TerminalText(path)
           << ": waiting for another cardferry that is changing it..." << std::endl;
  };
  return wait;
}

void AddEvenIfOpen(CLI::App& command, bool* flag) {
  command.add_flag("--even-if-open", *flag,
                   "Change the card though another program has it open (that program's later "
                   "writes go to the card it opened and are lost)");
}

CLI::Validator NotEmpty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("the name is empty, so it names no ") + what
                            : std::string();
      },
      "");
}

CLI::Validator SaveNameValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return IsSaveName(text) ? std::string()
                                : "\"" + TerminalText(text) +
                                      "\" is no save's name: 1 to 20 characters of plain text";
      },
      "");
}

CLI::Validator FormatName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<FormatChoice> choice = FindFormat(text);
        if (!choice) return "\"" + text + "\" is not a format; 'cardferry formats' lists them";
        text = std::string(choice->format->short_name);
        return {};
      },
      "");
}

bool OutDirUsable(const CommandIo& io, const std::string& out_dir) {
  if (out_dir.empty()) return true;
  // The file system is asked, as for every other path, so that the
  // in-memory one of the tests answers too.
  EntryInfo info;
  const Status status = io.fs.Inspect(out_dir, &info);
  if (status.ok() && info.kind == EntryKind::kFolder) return true;
  if (!status.ok())
    return io.Fail(out_dir, "The folder cannot be used: " + ReasonText(status) + ".");
  if (info.kind == EntryKind::kMissing) return io.Fail(out_dir, "There is no such folder.");
  if (info.kind == EntryKind::kRegularFile) return io.Fail(out_dir, "It is a file, not a folder.");
  return io.Fail(out_dir,
                 "It is not a folder: " + ReasonText(Status(ErrorForKind(info.kind))) + ".");
}

}  // namespace card_ferry::cli

#include "cli/command.h"

#include "memory_card/card_text.h"
#include "memory_card/card_wording.h"
#include "platform/status_text.h"

namespace card_ferry::cli {

bool CommandIo::Fail(const std::string& path, const std::string& message) const {
  err << "cardferry: " << TerminalText(path) << ": " << message << std::endl;
  return false;
}

bool CommandIo::Fail(const std::string& path, const Refusal& refusal) const {
  return Fail(path, RefusalText(refusal));
}

CLI::Validator NotEmpty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("the name is empty, so it names no ") + what
                            : std::string();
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

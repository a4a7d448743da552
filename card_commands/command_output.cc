#include "card_commands/command_output.h"

#include "memory_card/card_text.h"
#include "platform/status_text.h"

namespace card_ferry {

void CommandOutput::Failed(const std::string& path, const std::string& message, const Refusal*) {
  Tell("cardferry: " + TerminalText(path) + ": " + message);
}

LockWait EditWait(CommandOutput& out, const std::string& path) {
  LockWait wait;
  wait.on_notice = [&out, path] {
    out.Tell("cardferry: " + TerminalText(path) +
             ": waiting for another cardferry that is changing it...");
  };
  return wait;
}

bool OutDirUsable(FileSystem& fs, CommandOutput& out, const std::string& out_dir) {
  if (out_dir.empty()) return true;
  EntryInfo info;
  const Status status = fs.Inspect(out_dir, &info);
  if (status.ok() && info.kind == EntryKind::kFolder) return true;
  if (!status.ok())
    return out.Fail(out_dir, "The folder cannot be used: " + ReasonText(status) + ".");
  if (info.kind == EntryKind::kMissing) return out.Fail(out_dir, "There is no such folder.");
  if (info.kind == EntryKind::kRegularFile) return out.Fail(out_dir, "It is a file, not a folder.");
  return out.Fail(out_dir,
                  "It is not a folder: " + ReasonText(Status(ErrorForKind(info.kind))) + ".");
}

}  // namespace card_ferry

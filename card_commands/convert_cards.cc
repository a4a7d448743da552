// Converting cards: each named card into one target format, its card image
// byte for byte in the target's container, through the same safe write as
// the four programs.
#include <map>
#include <memory>
#include <utility>

#include "card_commands/card_commands.h"
#include "card_commands/card_io.h"
#include "card_commands/path_text.h"
#include "card_containers/convert_card.h"
#include "memory_card/card_text.h"

namespace card_ferry {
namespace {

class Conversion {
 public:
  Conversion(FileSystem& fs, const ConvertRequest& request, CommandOutput& out)
      : fs_(fs), request_(request), out_(out) {}

  bool Convert(const std::string& source, CommandResult* result) {
    // Read with room for the largest header behind the card, which
    // ConvertCardFile uses to wrap it without a second buffer.
    Bytes file;
    if (Refusal refusal = ReadFileAt(fs_, source, &file); !refusal.ok()) {
      return out_.Fail(source, refusal);
    }
    if (file.empty()) return out_.Fail(source, Refusal(RefusalKind::kEmptyFile));
    // The source must be a card in a container cardferry knows, whatever the target.
    ConvertedCard converted;
    if (Refusal refusal = ConvertCardFile(source, std::move(file), request_.target, &converted);
        !refusal.ok()) {
      return out_.Fail(source, refusal);
    }
    const std::string target = TargetPath(converted.proposed_path);

    // Two sources of one run may lead to one file, by their names or, on a
    // folder that ignores case, by names that differ in case only; the
    // file's identity tells, whatever the names.
    EntryInfo existing;
    if (Status status = fs_.Inspect(target, &existing); !status.ok()) {
      return out_.Fail(target, Refusal::Write(status));
    }
    if (existing.kind == EntryKind::kRegularFile) {
      const auto written = written_.find(existing.id);
      if (written != written_.end()) {
        return out_.Fail(target, "File was written from " + TerminalText(written->second) +
                                     " in this run; " + TerminalText(source) +
                                     " is not converted over it.");
      }
    }
    // The source has been read whole, so the target may be the source itself.
    if (Refusal refusal = WriteCardFileAt(fs_, target, converted.bytes, request_.force,
                                          EditWait(out_, target), &existing);
        !refusal.ok()) {
      return out_.Fail(target, refusal);
    }
    EntryInfo written;
    if (fs_.Inspect(target, &written).ok() && written.kind == EntryKind::kRegularFile) {
      written_[written.id] = source;
    }
    result->written.push_back(target);
    out_.Say(TerminalText(source) + " -> " + TerminalText(target));
    return true;
  }

 private:
  std::string TargetPath(const std::string& proposed) const {
    if (!request_.out_file.empty()) return request_.out_file;
    if (!request_.out_dir.empty()) return JoinPath(request_.out_dir, FileNameOf(proposed));
    return proposed;
  }

  FileSystem& fs_;
  const ConvertRequest& request_;
  CommandOutput& out_;
  std::map<FileId, std::string> written_;  // the files written in this run, and their sources
};

}  // namespace

CommandResult ConvertCards(FileSystem& fs, const ConvertRequest& request, CommandOutput& out) {
  CommandResult result;
  if (!OutDirUsable(fs, out, request.out_dir)) return {Outcome::kUsage, {}};
  Conversion conversion(fs, request, out);
  bool all_worked = true;
  for (const std::string& source : request.sources) {
    all_worked = conversion.Convert(source, &result) && all_worked;
  }
  if (!all_worked) result.outcome = Outcome::kFailed;
  return result;
}

}  // namespace card_ferry

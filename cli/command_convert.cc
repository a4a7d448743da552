// cardferry convert: each named card into one target format, its card image
// byte for byte in the target's container, through the same safe write as
// the four programs.
#include <map>
#include <utility>
#include <vector>

#include "card_containers/convert_card.h"
#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/path_text.h"
#include "memory_card/card_text.h"

namespace card_ferry::cli {
namespace {

class ConvertCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command
        .add_option("--to", target_name_,
                    "The format to write, in any letter case; 'cardferry formats' tells which is "
                    "which, and which are only read")
        ->required()
        ->type_name("FORMAT")
        ->transform(FormatName());
    CLI::Option* out_dir =
        command.add_option("--out-dir", out_dir_, "Write every output into this folder instead")
            ->type_name("DIR")
            ->check(NotEmpty("folder"));
    CLI::Option* out_file =
        command
            .add_option("-o,--output", out_file_, "Write the output to this file (one source only)")
            ->type_name("FILE")
            ->check(NotEmpty("file"));
    out_dir->excludes(out_file);
    command.add_flag("-f,--force", force_, "Replace outputs that exist already");
    command.add_option("files", sources_, "The cards to convert")->type_name("FILE");
  }

  int Run(const CommandIo& io) override {
    if (!out_file_.empty() && sources_.size() > 1) {
      io.err << "cardferry: -o names one output file, but " << sources_.size()
             << " cards are given; use --out-dir for several." << std::endl;
      return kExitUsage;
    }
    if (!OutDirUsable(io, out_dir_)) return kExitUsage;
    // The option's transform has turned the name into one of the table's.
    target_ = *FindFormat(target_name_);
    if (!target_.container->Writable()) {
      io.err << "cardferry: --to " << target_name_ << ": " << target_.container->write_refusal
             << std::endl;
      return kExitFailure;
    }
    bool all_worked = true;
    for (const std::string& source : sources_) all_worked = Convert(io, source) && all_worked;
    return all_worked ? kExitSuccess : kExitFailure;
  }

  std::vector<std::string>* FileList() override { return &sources_; }

 private:
  bool Convert(const CommandIo& io, const std::string& source) {
    // Read with room for the largest header behind the card, which
    // ConvertCardFile uses to wrap it without a second buffer.
    Bytes file;
    if (Refusal refusal = ReadFileAt(io.fs, source, &file); !refusal.ok()) {
      return io.Fail(source, refusal);
    }
    if (file.empty()) return io.Fail(source, Refusal(RefusalKind::kEmptyFile));
    // The source must be a card in a container cardferry knows, whatever the target.
    ConvertedCard converted;
    if (Refusal refusal = ConvertCardFile(source, std::move(file), target_, &converted);
        !refusal.ok()) {
      return io.Fail(source, refusal);
    }
    const std::string target = TargetPath(converted.proposed_path);

    // Two sources of one run may lead to one file, by their names or, on a
    // folder that ignores case, by names that differ in case only; the
    // file's identity tells, whatever the names.
    EntryInfo existing;
    if (Status status = io.fs.Inspect(target, &existing); !status.ok()) {
      return io.Fail(target, Refusal::Write(status));
    }
    if (existing.kind == EntryKind::kRegularFile) {
      const auto written = written_.find(existing.id);
      if (written != written_.end()) {
        return io.Fail(target, "File was written from " + TerminalText(written->second) +
                                   " in this run; " + TerminalText(source) +
                                   " is not converted over it.");
      }
    }
    // Replacing a card takes its edit lock, so that the replacement never
    // comes between another cardferry's reading of that card and its
    // writing of it.
    std::unique_ptr<FileLock> lock;
    if (existing.kind == EntryKind::kRegularFile && force_) {
      const LockWait wait = EditWait(io, target);
      if (Status status = LockForEditWaiting(io.fs, target, wait, &lock); !status.ok()) {
        return io.Fail(target, LockRefusal(status, wait));
      }
    }
    // The source has been read whole, so the target may be the source itself.
    // The lock lets go of what would keep the card from being replaced.
    const auto before_replacing = [&lock] {
      if (lock) lock->BeforeReplace();
      return Status();
    };
    if (Status status = WriteFileSafely(io.fs, target, converted.bytes, IfExistsFor(force_),
                                        &existing, before_replacing);
        !status.ok()) {
      return io.Fail(target, Refusal::Write(status));
    }
    EntryInfo written;
    if (io.fs.Inspect(target, &written).ok() && written.kind == EntryKind::kRegularFile) {
      written_[written.id] = source;
    }
    io.out << TerminalText(source) << " -> " << TerminalText(target) << std::endl;
    return true;
  }

  std::string TargetPath(const std::string& proposed) const {
    if (!out_file_.empty()) return out_file_;
    if (!out_dir_.empty()) return JoinPath(out_dir_, FileNameOf(proposed));
    return proposed;
  }

  std::string target_name_;
  FormatChoice target_;
  std::vector<std::string> sources_;
  std::string out_dir_;                    // empty: each output goes beside its source
  std::string out_file_;                   // the one output's path; only with one source
  bool force_ = false;                     // replace an existing output
  std::map<FileId, std::string> written_;  // the files written in this run, and their sources
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand() { return std::make_unique<ConvertCommand>(); }

}  // namespace card_ferry::cli

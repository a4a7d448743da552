// The page's way into the core: the functions that web/card_ferry.js calls
// in the WebAssembly module. Bytes come in from the files the person chose
// and go out as the bytes of a download; no file of the machine is ever
// touched. The check's report is the card report's own (card_report/), as
// JSON and as text; the conversions, the export and the import run as
// cardferry's commands do, through the same functions, on a file system in
// this module's memory that holds only the chosen files and lasts for one
// call, and so do the edits (a blank card, a save deleted or brought back),
// so that the page keeps cardferry's rules and says what cardferry
// says, word for word. cardferry's command line itself (CLI11 and every
// command) would double the module's size.
//
// The calls, all on one thread:
//   card_ferry_clear()                  forgets every file given so far
//   card_ferry_add_file(name, size)     room for a file's bytes, which the
//                                       caller fills; 0 when it is too large
//   card_ferry_largest_input()          the largest size that it takes
//   card_ferry_too_large(name)          why a file is too large (JSON string)
//   card_ferry_check(i)                 the report on file i (JSON), the icons in output
//   card_ferry_check_text(i)            the same as cardferry check prints it (JSON string)
//   card_ferry_formats()                the table of formats (JSON)
//   card_ferry_convert(i, format)       file i converted (JSON; the bytes in output)
//   card_ferry_export(i, block, mcs)    the save in that first block (JSON; bytes)
//   card_ferry_import(i, replace)       every other file put on card i (JSON; bytes)
//   card_ferry_delete(i, block)         card i with the save in that block deleted
//   card_ferry_restore(i, block)        card i with that deleted save brought back
//   card_ferry_new(format)              a blank card, "blank.FORMAT" (JSON; bytes)
//   card_ferry_text_size(), card_ferry_output(), card_ferry_output_size()
// A JSON text stays valid until the next call, and so do the output bytes.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "card_containers/card_containers.h"
#include "card_containers/card_file.h"
#include "card_report/card_report.h"
#include "card_containers/convert_card.h"
#include "cli/card_io.h"
#include "cli/path_text.h"
#include "cli/save_lookup.h"
#include "memory_card/card_check.h"
#include "memory_card/card_wording.h"
#include "memory_card/card_text.h"
#include "memory_card/refusal.h"
#include "memory_card/save_edits.h"
#include "memory_card/save_containers.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "platform/file_system.h"

namespace card_ferry::web {
namespace {

// No card file comes near this; a larger file is refused before it is
// copied in, since the module has no way to survive running out of memory.
constexpr std::size_t kLargestInput = 16 * 1024 * 1024;

struct InputFile {
  std::string name;
  Bytes bytes;
};

std::vector<InputFile> inputs;
std::string text;  // the last JSON answer
Bytes output;      // the last answer's bytes

// Files by name, each written whole or not at all, as the safe write needs.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, Bytes>& files() { return files_; }
  // The name of the file published last; empty when none was.
  const std::string& last_written() const { return last_written_; }

  std::optional<std::uint64_t> FileLength(const std::string& path) override {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second.size();
  }

  Status ReadWholeFile(const std::string& path, std::size_t spare_capacity,
                       Bytes* bytes) override {
    const auto found = files_.find(path);
    if (found == files_.end()) return Status(FileError::kNotFound);
    Bytes read;
    read.reserve(found->second.size() + spare_capacity);
    read.assign(found->second.begin(), found->second.end());
    *bytes = std::move(read);
    return Status();
  }

  Status Inspect(const std::string& path, EntryInfo* info) override {
    *info = EntryInfo();
    const auto found = files_.find(path);
    if (found == files_.end()) return Status();
    info->kind = EntryKind::kRegularFile;
    info->id = FileId{0, static_cast<std::uint64_t>(std::distance(files_.begin(), found))};
    info->file_path = path;
    return Status();
  }

  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override {
    *file = std::make_unique<NewFile>(this, file_path);
    return Status();
  }

  // Nothing else runs on these files during a call: the lock is always
  // free, and is of the file that is there.
  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    EntryInfo info;
    if (Status status = Inspect(path, &info); !status.ok()) return status;
    if (info.kind != EntryKind::kRegularFile) return Status(FileError::kNotFound);
    *lock = std::make_unique<Lock>(info.id);
    return Status();
  }

 private:
  class Lock : public FileLock {
   public:
    explicit Lock(FileId id) : id_(id) {}
    FileId file() const override { return id_; }

   private:
    FileId id_;
  };

  class NewFile : public WritableFile {
   public:
    NewFile(MemoryFileSystem* fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    Status Write(const std::uint8_t* data, std::size_t n) override {
      bytes_.insert(bytes_.end(), data, data + n);
      return Status();
    }
    Status Flush() override { return Status(); }
    Status Close() override { return Status(); }
    Status Publish(IfExists if_exists) override {
      if (if_exists == IfExists::kFail && fs_->files_.count(path_)) {
        return Status(FileError::kExists);
      }
      fs_->files_[path_] = std::move(bytes_);
      fs_->last_written_ = path_;
      return Status();
    }
    Status Discard() override { return Status(); }

   private:
    MemoryFileSystem* fs_;
    std::string path_;
    Bytes bytes_;
  };

  std::map<std::string, Bytes> files_;
  std::string last_written_;
};

// ---- JSON ----

std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      q += escape;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// ---- The report ----

// The report on file i, and in output each save's icon: its icon_frames
// frames side by side, 16 x 16 pixels of RGBA each, the saves one after
// another in the report's order. Frames beyond the end of a short card are
// transparent.
CardReport ReportOn(std::size_t i) {
  const CardFile file = SplitCardFile(inputs[i].bytes);
  const CardReport report = MakeCardReport(inputs[i].name, file, CheckCard(file.image));
  output.clear();
  for (const ReportSave& save : report.saves) {
    const std::size_t first = static_cast<std::size_t>(save.first_block) * kBlockSize;
    const auto frames = static_cast<std::size_t>(save.icon_frames);
    if (frames == 0) continue;
    if (first + (1 + frames) * kFrameSize <= file.image.size()) {
      const RgbaImage icon = DecodeIcon(file.image.data() + first, save.icon_frames, 1);
      output.insert(output.end(), icon.pixels.begin(), icon.pixels.end());
    } else {
      output.resize(output.size() + frames * kIconSize * kIconSize * 4);
    }
  }
  return report;
}

// ---- cardferry's commands in memory ----

// cardferry's commands run on a file system holding the chosen files under
// their own names, through the same functions and with the same words: the
// lines that cardferry prints, and the file it wrote (as output).
class Run {
 public:
  // With none of the chosen files when the command makes a file of its own.
  explicit Run(bool with_inputs = true) {
    if (!with_inputs) return;
    for (const InputFile& input : inputs) fs_.files()[input.name] = input.bytes;
  }
  FileSystem& fs() { return fs_; }

  // "cardferry: PATH: MESSAGE", as cardferry gives every failure about a file.
  bool Fail(const std::string& path, const std::string& message) {
    err_ << "cardferry: " << TerminalText(path) << ": " << message << "\n";
    return false;
  }
  bool Fail(const std::string& path, const Refusal& refusal) {
    return Fail(path, RefusalText(refusal));
  }
  void Say(const std::string& line) { out_ << line << "\n"; }

  std::string Json(bool worked) {
    std::string written;
    if (worked) {
      const auto found = fs_.files().find(fs_.last_written());
      if (found != fs_.files().end()) {
        written = found->first;
        output = std::move(found->second);
      }
    }
    return "{\"ok\":" + Bool(worked) + ",\"out\":" + Quoted(out_.str()) +
           ",\"err\":" + Quoted(err_.str()) + ",\"name\":" + Quoted(written) + "}";
  }

 private:
  MemoryFileSystem fs_;
  std::ostringstream out_, err_;
};

// cardferry convert --to FORMAT SOURCE: the card beside its source.
bool Convert(Run& run, const std::string& source, const FormatChoice& target) {
  Bytes file;
  if (Refusal refusal = cli::ReadFileAt(run.fs(), source, &file); !refusal.ok()) {
    return run.Fail(source, refusal);
  }
  if (file.empty()) return run.Fail(source, Refusal(RefusalKind::kEmptyFile));
  ConvertedCard converted;
  if (Refusal refusal = ConvertCardFile(source, std::move(file), target, &converted);
      !refusal.ok()) {
    return run.Fail(source, refusal);
  }
  const std::string& path = converted.proposed_path;
  if (Status status = WriteFileSafely(run.fs(), path, converted.bytes, IfExists::kFail);
      !status.ok()) {
    return run.Fail(path, Refusal::Write(status));
  }
  run.Say(TerminalText(source) + " -> " + TerminalText(path));
  return true;
}

// cardferry export CARD BLOCK [-o NAME]: a .mcs file named after the save,
// or a raw save named as the save is.
bool Export(Run& run, const std::string& card, int first_block, bool mcs) {
  SingleSave save;
  int first = 0;
  if (Refusal refusal =
          cli::TakeFromCardAt(run.fs(), card, std::to_string(first_block), &save, &first);
      !refusal.ok()) {
    return run.Fail(card, refusal);
  }
  const std::string path = cli::FileNameForSave(save.name) + (mcs ? ".mcs" : "");
  if (Status status = WriteFileSafely(run.fs(), path, mcs ? McsFile(save) : RawSave(save),
                                      IfExists::kFail);
      !status.ok()) {
    return run.Fail(path, Refusal::Write(status));
  }
  run.Say(TerminalText(card) + " block " + std::to_string(first) + " -> " + TerminalText(path));
  return true;
}

// cardferry import [--replace] CARD FILES: every file read before the card
// changes, the card written once, when every save has its place.
bool Import(Run& run, const std::string& card_path, const std::vector<std::string>& files,
            bool replace) {
  CardFile card;
  if (Refusal refusal = cli::ReadCardToChangeAt(run.fs(), card_path, &card); !refusal.ok()) {
    return run.Fail(card_path, refusal);
  }
  std::vector<SaveReading> readings;
  bool all_read = true;
  for (const std::string& file : files) {
    Bytes bytes;
    SaveReading reading;
    Refusal refusal = cli::ReadFileAt(run.fs(), file, &bytes);
    if (refusal.ok()) {
      // A card of any container is no single save, whatever its size.
      refusal = FindContainer(bytes) ? Refusal(RefusalKind::kIsCard)
                                     : ReadSaveFile(bytes, cli::FileNameOf(file), &reading);
    }
    if (!refusal.ok()) {
      all_read = run.Fail(file, refusal);
      continue;
    }
    readings.push_back(std::move(reading));
  }
  if (!all_read) return run.Fail(card_path, "Nothing was put on the card.");
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    std::vector<int> blocks;
    if (Refusal refusal = PutSave(&card.image, readings[i].save, replace, &blocks);
        !refusal.ok()) {
      return run.Fail(card_path, refusal);
    }
    // A comment in the card file's header belongs to the save it was
    // written for, not to the one that now takes its blocks.
    for (int block : blocks) ClearDexDriveComment(&card, block);
    if (!readings[i].note.empty()) lines.push_back(TerminalText(files[i]) + ": " + readings[i].note);
    lines.push_back(TerminalText(files[i]) + " -> " + TerminalText(card_path) + ", " +
                    BlocksText(blocks));
  }
  if (Refusal refusal = cli::WriteCardAt(run.fs(), card_path, card); !refusal.ok()) {
    return run.Fail(card_path, refusal);
  }
  for (const std::string& line : lines) run.Say(line);
  return true;
}

// cardferry delete CARD BLOCK and cardferry restore CARD BLOCK: the card
// file changed in place, under its lock, as cardferry changes it.
bool EditSave(Run& run, const std::string& card, int first_block, bool restore) {
  CardSave save;
  Refusal restore_would;  // after a delete, what restore would say of the save
  const cli::SaveChange delete_save = [&restore_would](CardImage* image, int first) {
    return DeleteSave(image, first, &restore_would);
  };
  if (Refusal refusal = cli::EditSaveAt(
          run.fs(), card, LockWait(), std::to_string(first_block),
          restore ? cli::NameMeans::kDeletedFirst : cli::NameMeans::kInUseFirst,
          restore ? "the save was being brought back" : "the save was being deleted",
          restore ? cli::SaveChange(RestoreSave) : delete_save, &save);
      !refusal.ok()) {
    return run.Fail(card, refusal);
  }
  const std::string block = std::to_string(save.blocks[0]);
  if (restore) {
    run.Say(TerminalText(card) + " block " + block + ": restored \"" + save.file_name + "\" (" +
            BlocksText(save.blocks) + ")");
  } else {
    run.Say(TerminalText(card) + " block " + block + ": deleted \"" + save.file_name + "\" (" +
            BlocksText(save.blocks) + ")" + cli::RestoreHint(card, save.blocks[0], restore_would));
  }
  return true;
}

// cardferry new blank.FORMAT: a formatted blank card, in a new file.
bool NewCard(Run& run, const std::string& path, const FormatChoice& choice) {
  Bytes file;
  if (Refusal refusal = WrapCard(*choice.container, FormatCard(), nullptr, &file);
      !refusal.ok()) {
    return run.Fail(path, refusal);
  }
  if (Status status = WriteFileSafely(run.fs(), path, file, IfExists::kFail); !status.ok()) {
    return run.Fail(path, Refusal::Write(status));
  }
  run.Say(TerminalText(path) + ": a new blank card (" + std::string(choice.format->name) + ")");
  return true;
}

const char* Answer(std::string json) {
  text = std::move(json);
  return text.c_str();
}

bool ValidIndex(int i) { return i >= 0 && static_cast<std::size_t>(i) < inputs.size(); }

}  // namespace
}  // namespace card_ferry::web

using namespace card_ferry;
using namespace card_ferry::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE void card_ferry_clear() {
  inputs.clear();
  output.clear();
}

// Files of the same name (from different folders) are told apart by a
// folder of a number in front of the name, which import and export leave
// out of a save's name as they leave out any folder.
EMSCRIPTEN_KEEPALIVE std::uint8_t* card_ferry_add_file(const char* name, std::size_t size) {
  if (size > kLargestInput) return nullptr;
  std::string unique = name;
  for (int n = 2; std::any_of(inputs.begin(), inputs.end(),
                              [&](const InputFile& input) { return input.name == unique; });
       ++n) {
    unique = std::to_string(n) + "/" + name;
  }
  inputs.push_back({unique, Bytes(size)});
  // Never a null pointer, even for an empty file.
  return inputs.back().bytes.data() ? inputs.back().bytes.data()
                                    : reinterpret_cast<std::uint8_t*>(&inputs.back());
}

// The largest file that card_ferry_add_file takes, so that the page need
// not read a larger one at all.
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_largest_input() { return kLargestInput; }

// Why a file was not taken in, as cardferry words a file it cannot read.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_too_large(const char* name) {
  return Answer(Quoted("cardferry: " + std::string(name) + ": " +
                       RefusalText(Refusal::Read(Status(FileError::kTooLarge)))));
}

EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_text_size() { return text.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* card_ferry_output() { return output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_output_size() { return output.size(); }

// The reports as an array, of one card here, as cardferry check --json gives them.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_check(int i) {
  if (!ValidIndex(i)) return Answer("null");
  return Answer(ReportJson({ReportOn(static_cast<std::size_t>(i))}));
}

// The report as cardferry check prints it, as a JSON string.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_check_text(int i) {
  if (!ValidIndex(i)) return Answer("null");
  return Answer(Quoted(ReportText(ReportOn(static_cast<std::size_t>(i)))));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_formats() {
  std::string json = "[";
  for (const Container& container : kContainers) {
    for (const ContainerFormat& format : container.formats) {
      json += std::string(json.size() > 1 ? "," : "") +
              "{\"format\":" + Quoted(std::string(format.short_name)) +
              ",\"name\":" + Quoted(std::string(format.name)) +
              ",\"used_by\":" + Quoted(std::string(format.used_by)) +
              ",\"refusal\":" + Quoted(std::string(container.write_refusal)) + "}";
    }
  }
  return Answer(json + "]");
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_convert(int i, const char* format) {
  output.clear();
  const std::optional<FormatChoice> target = FindFormat(format);
  // The page offers only the formats that cardferry writes.
  if (!ValidIndex(i) || !target || !target->container->Writable()) return Answer("null");
  Run run;
  const bool worked = Convert(run, inputs[static_cast<std::size_t>(i)].name, *target);
  return Answer(run.Json(worked));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_export(int i, int first_block, int mcs) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  Run run;
  const bool worked = Export(run, inputs[static_cast<std::size_t>(i)].name, first_block, mcs != 0);
  return Answer(run.Json(worked));
}

// Every other file onto card i.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_import(int i, int replace) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  std::vector<std::string> files;
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    if (j != static_cast<std::size_t>(i)) files.push_back(inputs[j].name);
  }
  Run run;
  const bool worked = Import(run, inputs[static_cast<std::size_t>(i)].name, files, replace != 0);
  return Answer(run.Json(worked));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_delete(int i, int first_block) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  Run run;
  const bool worked =
      EditSave(run, inputs[static_cast<std::size_t>(i)].name, first_block, false);
  return Answer(run.Json(worked));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_restore(int i, int first_block) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  Run run;
  const bool worked = EditSave(run, inputs[static_cast<std::size_t>(i)].name, first_block, true);
  return Answer(run.Json(worked));
}

// A blank card of a format that cardferry writes, named "blank.FORMAT", on
// a file system of its own, so that no chosen file stands in its way.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_new(const char* format) {
  output.clear();
  const std::optional<FormatChoice> choice = FindFormat(format);
  // The page offers only the formats that cardferry writes.
  if (!choice || !choice->container->Writable()) return Answer("null");
  Run run(false);
  const bool worked = NewCard(run, "blank." + std::string(choice->format->short_name), *choice);
  return Answer(run.Json(worked));
}

}  // extern "C"

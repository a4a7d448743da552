// The page's way into the core: the functions that web/card_ferry.js calls
// in the WebAssembly module. Bytes come in from the files the person chose
// and go out as the bytes of a download; no file of the machine is ever
// touched. The check's report is built from the check itself, as JSON; the
// conversions, the export and the import are cardferry's own commands run on
// a file system in this module's memory that holds only the chosen files and
// lasts for one call, so that the page keeps cardferry's rules and says what
// cardferry says, word for word.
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
#include "cli/check_files.h"
#include "cli/convert_files.h"
#include "cli/failure_text.h"
#include "cli/path_text.h"
#include "cli/save_files.h"
#include "memory_card/card_check.h"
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

 private:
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

std::string IntList(const std::vector<int>& values) {
  std::string list = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    list += (i ? "," : "") + std::to_string(values[i]);
  }
  return list + "]";
}

std::string Hex(const std::uint8_t* begin, const std::uint8_t* end) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t* p = begin; p != end; ++p) {
    hex += kDigits[*p >> 4];
    hex += kDigits[*p & 0xF];
  }
  return hex;
}

// ---- The report ----

const char* ContainerKey(const Container* container) {
  if (!container) return nullptr;
  switch (container->id) {
    case ContainerId::kRaw:
      return "raw";
    case ContainerId::kVgs:
      return "vgs";
    case ContainerId::kDexDrive:
      return "dexdrive";
    case ContainerId::kPspCard:
      return "psp";
    case ContainerId::kPlayStationMagazine:
      return "magazine";
  }
  return nullptr;
}

const char* ProblemKey(CardProblem problem) {
  switch (problem) {
    case CardProblem::kNotWholeCard: return "not-whole-card";
    case CardProblem::kMissingCardFrame: return "missing-card-frame";
    case CardProblem::kHeaderFrameNotBlank: return "header-frame-not-blank";
    case CardProblem::kBadChecksum: return "bad-checksum";
    case CardProblem::kUnknownBlockState: return "unknown-block-state";
    case CardProblem::kUnusableBlock: return "unusable-block";
    case CardProblem::kBrokenSector: return "broken-sector";
    case CardProblem::kBadLink: return "bad-link";
    case CardProblem::kLinkLoop: return "link-loop";
    case CardProblem::kSharedBlock: return "shared-block";
    case CardProblem::kChainEndsEarly: return "chain-ends-early";
    case CardProblem::kSizeMismatch: return "size-mismatch";
    case CardProblem::kOrphanBlock: return "orphan-block";
    case CardProblem::kBadFileName: return "bad-file-name";
    case CardProblem::kUnknownRegion: return "unknown-region";
    case CardProblem::kNoTitleFrame: return "no-title-frame";
    case CardProblem::kBadIconFlag: return "bad-icon-flag";
    case CardProblem::kBadTitleBlockCount: return "bad-title-block-count";
  }
  return "unknown";
}

// The kind of card as check's first line names it: raw images by the
// format their name gives.
std::string KindText(const std::string& path, const CardFile& file) {
  if (!file.container) return "unknown format";
  if (file.container->id == ContainerId::kRaw) {
    const ContainerFormat* format = FormatOfPath(*file.container, path);
    return format ? std::string(format->name) + " card" : "card image";
  }
  return std::string(file.container->name) + " card";
}

// The notes, each with the block it is about. The DexDrive comments come
// last, one for each block with a comment, in the order of the blocks.
std::string NotesJson(const CardFile& file) {
  std::vector<int> commented;
  for (int block = 1; block <= kDataBlocks; ++block) {
    if (!DexDriveComment(file, block).empty()) commented.push_back(block);
  }
  const std::size_t others = file.notes.size() - std::min(file.notes.size(), commented.size());
  std::string json = "[";
  for (std::size_t i = 0; i < file.notes.size(); ++i) {
    const bool comment = i >= others;
    json += std::string(i ? "," : "") + "{\"kind\":" +
            (comment ? "\"dexdrive-comment\",\"block\":" +
                           std::to_string(commented[i - others])
                     : std::string("\"container\",\"block\":null")) +
            ",\"text\":" + Quoted(file.notes[i]) + "}";
  }
  return json + "]";
}

std::string SaveJson(const CardImage& image, const CardSave& save) {
  std::string title, title_bytes;
  int icon_frames = 0;
  if (save.title_frame && save.title_frame->has_magic) {
    title = save.title_frame->title;
    const std::uint8_t* field = image.data() + static_cast<std::size_t>(save.blocks[0]) *
                                                   kBlockSize + 4;
    title_bytes = Hex(field, std::find(field, field + 64, 0));
    icon_frames = save.title_frame->IconFrames();
  }
  return "{\"first_block\":" + std::to_string(save.blocks[0]) +
         ",\"blocks\":" + IntList(save.blocks) + ",\"deleted\":" + Bool(save.deleted) +
         ",\"restorable\":" + Bool(save.Restorable()) + ",\"title\":" + Quoted(title) +
         ",\"title_bytes\":" + Quoted(title_bytes) +
         ",\"product_code\":" + Quoted(save.product_code) +
         ",\"region\":" + Quoted(std::string(RegionName(save.region_code))) +
         ",\"region_code\":" + Quoted(save.region_code) + ",\"name\":" + Quoted(save.file_name) +
         ",\"icon_frames\":" + std::to_string(icon_frames) +
         ",\"complete\":" + Bool(save.complete) + "}";
}

std::string ProblemsJson(const CardFile& file, const CardCheck& check) {
  std::string json = "[";
  for (const std::string& problem : file.problems) {
    json += std::string(json.size() > 1 ? "," : "") +
            "{\"kind\":\"container\",\"blocks\":[],\"text\":" + Quoted(problem) + "}";
  }
  for (const CardWarning& warning : check.warnings) {
    json += std::string(json.size() > 1 ? "," : "") + "{\"kind\":\"" +
            ProblemKey(warning.problem) + "\",\"blocks\":" +
            (warning.block < 0 ? "[]" : "[" + std::to_string(warning.block) + "]") +
            ",\"text\":" + Quoted(warning.text) + "}";
  }
  return json + "]";
}

// The report on one card file, and in output each save's icon: its frames
// side by side, 16 x 16 pixels of RGBA each, the saves one after another in
// the report's order (none for a save without icon frames).
std::string ReportJson(const std::string& path, const CardFile& file, const CardCheck& check) {
  const char* container = ContainerKey(file.container);
  std::string saves = "[";
  output.clear();
  for (const CardSave& save : check.saves) {
    saves += (saves.size() > 1 ? "," : "") + SaveJson(file.image, save);
    const int frames = save.title_frame && save.title_frame->has_magic
                           ? save.title_frame->IconFrames()
                           : 0;
    const std::size_t first = static_cast<std::size_t>(save.blocks[0]) * kBlockSize;
    if (frames > 0 && first + (1 + static_cast<std::size_t>(frames)) * kFrameSize <=
                          file.image.size()) {
      const RgbaImage icon = DecodeIcon(file.image.data() + first, frames, 1);
      output.insert(output.end(), icon.pixels.begin(), icon.pixels.end());
    }
  }
  saves += "]";
  const bool healthy = file.container && file.problems.empty() && check.Healthy();
  return "{\"file\":" + Quoted(path) + ",\"container\":" +
         (container ? Quoted(container) : std::string("null")) +
         ",\"kind\":" + Quoted(KindText(path, file)) +
         ",\"size\":" + std::to_string(file.header.size() + check.image_size) +
         ",\"header_size\":" + std::to_string(file.header.size()) +
         ",\"whole_card\":" + Bool(check.image_size == kCardSize) +
         ",\"notes\":" + NotesJson(file) + ",\"directory\":{\"frames\":" +
         std::to_string(check.directory_frames) +
         ",\"bad_checksums\":" + std::to_string(check.bad_directory_checksums) +
         "},\"saves\":" + saves + ",\"blocks\":{\"in_use\":" + std::to_string(check.used_blocks) +
         ",\"deleted\":" + std::to_string(check.deleted_blocks) +
         ",\"free\":" + std::to_string(check.free_blocks) + "},\"problems\":" +
         ProblemsJson(file, check) + ",\"healthy\":" + Bool(healthy) + "}";
}

// ---- cardferry's commands in memory ----

// A file system holding the chosen files under their own names.
MemoryFileSystem FilesGiven() {
  MemoryFileSystem fs;
  for (const InputFile& input : inputs) fs.files()[input.name] = input.bytes;
  return fs;
}

// The outcome of one command: its lines as cardferry prints them, and the
// file it wrote (as output), named as cardferry names it.
std::string CommandJson(bool worked, const std::ostringstream& out, const std::ostringstream& err,
                        const std::string& written) {
  return "{\"ok\":" + Bool(worked) + ",\"out\":" + Quoted(out.str()) +
         ",\"err\":" + Quoted(err.str()) + ",\"name\":" + Quoted(worked ? written : "") + "}";
}

// The file the command wrote, taken out of the file system as output.
std::string TakeWritten(MemoryFileSystem& fs) {
  const std::string name = fs.last_written();
  const auto found = fs.files().find(name);
  if (found == fs.files().end()) return {};
  output = std::move(found->second);
  return name;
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
                       cli::ReadFailureText(Status(FileError::kTooLarge))));
}

EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_text_size() { return text.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* card_ferry_output() { return output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_output_size() { return output.size(); }

// The reports as an array, of one card here, as the reports on several
// cards are given.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_check(int i) {
  if (!ValidIndex(i)) return Answer("null");
  const CardFile file = ReadCardFile(inputs[static_cast<std::size_t>(i)].bytes);
  const CardCheck check = CheckCard(file.image);
  return Answer("[" + ReportJson(inputs[static_cast<std::size_t>(i)].name, file, check) + "]");
}

// The report as cardferry check prints it, as a JSON string.
EMSCRIPTEN_KEEPALIVE const char* card_ferry_check_text(int i) {
  if (!ValidIndex(i)) return Answer("null");
  const CardFile file = ReadCardFile(inputs[static_cast<std::size_t>(i)].bytes);
  return Answer(Quoted(cli::FormatCheckReport(inputs[static_cast<std::size_t>(i)].name, file,
                                              CheckCard(file.image))));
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
  if (!ValidIndex(i)) return Answer("null");
  const std::optional<FormatChoice> target = FindFormat(format);
  if (!target) return Answer("null");
  cli::ConvertRequest request;
  request.target = *target;
  request.sources = {inputs[static_cast<std::size_t>(i)].name};
  MemoryFileSystem fs = FilesGiven();
  std::ostringstream out, err;
  const bool worked = cli::ConvertFiles(request, fs, out, err);
  return Answer(CommandJson(worked, out, err, worked ? TakeWritten(fs) : ""));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_export(int i, int first_block, int mcs) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  const InputFile& card = inputs[static_cast<std::size_t>(i)];
  cli::ExportRequest request;
  request.card = card.name;
  request.save = std::to_string(first_block);
  if (!mcs) {
    // A raw save is named by the save's name alone, which is how import
    // gives it its name again.
    const CardCheck check = CheckCard(ReadCardFile(card.bytes).image);
    for (const CardSave& save : check.saves) {
      if (save.blocks[0] == first_block) request.out_file = cli::FileNameForSave(save.file_name);
    }
  }
  MemoryFileSystem fs;
  fs.files()[card.name] = card.bytes;
  std::ostringstream out, err;
  const bool worked = cli::ExportSave(request, fs, out, err);
  return Answer(CommandJson(worked, out, err, worked ? TakeWritten(fs) : ""));
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_import(int i, int replace) {
  output.clear();
  if (!ValidIndex(i)) return Answer("null");
  cli::ImportRequest request;
  request.card = inputs[static_cast<std::size_t>(i)].name;
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    if (j != static_cast<std::size_t>(i)) request.files.push_back(inputs[j].name);
  }
  request.replace = replace != 0;
  MemoryFileSystem fs = FilesGiven();
  std::ostringstream out, err;
  const bool worked = cli::ImportSaves(request, fs, out, err);
  return Answer(CommandJson(worked, out, err, worked ? TakeWritten(fs) : ""));
}

}  // extern "C"

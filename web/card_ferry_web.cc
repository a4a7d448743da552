// The page's way into the core: the functions that web/card_ferry.js calls
// in the WebAssembly module, and nothing else. The module keeps the files
// the person chose in a file system in memory (platform/memory_file_system.h)
// until the page lets one go, each in a folder of its own so that it keeps
// its name, and runs cardferry's own card commands (card_commands/) in that
// folder, so that the page keeps cardferry's rules and says what cardferry
// says, in the page's words where it asks for something ("\"Replace it\"
// ..." for "give --replace"). No file of the machine is ever touched. The
// page keeps an open card's history itself, as the card's bytes after each
// change, and sets a card back with card_ferry_replace_file.
//
// Files, by a number the module gives each:
//   card_ferry_add_file(name, size)   a new file of size bytes in a folder of its own,
//                                     its number (0: too large)
//   card_ferry_add_file_beside(file, name, size)
//                                     the same, in the folder of file (the saves to put on
//                                     a card); a name there already gets a folder of a
//                                     number in front
//   card_ferry_file_bytes(file)       where its bytes are, for the caller to fill or read
//   card_ferry_file_size(file)
//   card_ferry_replace_file(file, size)
//                                     its bytes replaced by size new ones, where they are
//                                     for the caller to fill (null: too large)
//   card_ferry_remove_file(file)
//   card_ferry_largest_input()        the largest size that it takes
// Answers, each a result that the caller reads and then frees:
//   card_ferry_too_large(name)        why a file is too large, as a command's answer
//   card_ferry_formats()              the tables of formats and of split's layouts
//   card_ferry_check(file)            {"reports": [REPORT], "text": TEXT}, the icons as bytes
//   card_ferry_convert(file, format)  {"ok", "out", "err", "name", "refusals"}; the file
//                                     written as bytes
//   card_ferry_export(file, block, layout)
//   card_ferry_import(card, files, count, replace)   the card changed; its new bytes
//   card_ferry_copy(source, block, target, replace)  cardferry copy, from one open card
//                                     onto another; the target changed, its new bytes
//   card_ferry_delete(card, block), card_ferry_restore(card, block)
//   card_ferry_comment(card, block, text)   the DexDrive comment of a save; "" clears it
//   card_ferry_rename(card, block, name)    a save's new name
//   card_ferry_new(format)            a blank card, "blank.FORMAT"
//   card_ferry_merge(files, count, output, options)
//                                     the files' saves onto as few cards as they need: output,
//                                     then numbered ones; {"ok", "out", "err", "files"}, each
//                                     file {"name", "size"}, their bytes one after the other;
//                                     "refusals" as below
//   card_ferry_split(files, count, layout, out_dir, options)
//                                     the files' saves onto a card per game, named as the layout
//                                     names them in out_dir; each file's name inside out_dir
//   options: 1 keep both saves of a name, 2 keep the later one, 4 a dry run
//   card_ferry_result_text(r), card_ferry_result_text_size(r),
//   card_ferry_result_bytes(r), card_ferry_result_bytes_size(r), card_ferry_free(r)
// A file written by convert, export, new, merge or split is handed over and
// forgotten; a card changed by an edit stays, changed. Merge and split see
// the files given under their own names, as cardferry is given files in
// one folder (a name given twice gets a folder of a number in front), and
// write into a file system of their own. "out" and "err" are the lines
// cardferry prints on its two streams; "refusals" the same failures taken
// apart, each {"file", "text", "replace", "keep_both"}: the file's name
// (without the module's folders), the words without "cardferry: FILE: ",
// whether asking to replace a save of the same name would let it through,
// and whether keeping both of two different saves of one name (or the
// later one) would, for the page to show beside what was pressed.
// A call that signs or checks a signature (a PSP / PS Vita card, a PS3
// save) asks the browser's Web Crypto, which answers asynchronously: the
// page makes every call through Module.withCrypto(() => call), which runs
// it again until the answers are there (memory_card/signature_crypto_web.js).
// A run that met a missing answer writes nothing, so running a call again
// changes nothing but its answer.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/path_text.h"
#include "card_report/json_text.h"
#include "platform/folder_file_system.h"
#include "platform/memory_file_system.h"

namespace card_ferry::web {
namespace {

// No card file comes near this; a larger file is refused before it is
// copied in, since the module has no way to survive running out of memory.
constexpr std::size_t kLargestInput = 16 * 1024 * 1024;

// The page's words for how a person asks it for something: a save of the
// same name is replaced with the button shown beside the refusal, two
// different saves of one name that a merge or a split meets are both kept,
// or the later one, with the two buttons shown beside it, and a deleted
// save comes back by Undo, or by its Restore button.
const Face kPageFace{{"", "\"Replace it\" puts this one in its place", "", "",
                      "\"Keep both\" keeps both, and \"Keep the later one\" keeps the later one"},
                     [](const std::string&, int) -> std::string {
                       return "Undo or its Restore button brings it back";
                     }};

// Each file given, by its number: the folder it is in, and its path there.
struct Given {
  std::string folder;
  std::string path;
};

MemoryFileSystem files;
std::map<int, Given> given;
int next_file = 1;

// An answer: its JSON, and the bytes that go with it.
struct Result {
  std::string text;
  Bytes bytes;
};

// The lines of a command, as cardferry prints them on its two streams, and
// its failures taken apart, as JSON: each failure about a file, and each
// line told about none ("cardferry: Nothing was written.", the cards of a
// merge that were not written) as a failure of the file "".
class CollectedOutput final : public CommandOutput {
 public:
  CollectedOutput() : CommandOutput(kPageFace) {}
  void Say(const std::string& line) override { out_ += line + "\n"; }
  void Tell(const std::string& line) override {
    err_ += line + "\n";
    const std::string prefix = "cardferry: ";
    if (failing_) return;
    Refused("", line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
  }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  std::string refusals() const { return "[" + refusals_ + "]"; }

 protected:
  void Failed(const std::string& path, const std::string& message,
              const Refusal* refusal) override {
    failing_ = true;
    CommandOutput::Failed(path, message, refusal);
    failing_ = false;
    Refused(FileNameOf(path), message, refusal && refusal->kind() == RefusalKind::kSameName,
            refusal && refusal->kind() == RefusalKind::kSavesDiffer);
  }

 private:
  void Refused(const std::string& file, const std::string& text, bool replace = false,
               bool keep_both = false) {
    refusals_ += std::string(refusals_.empty() ? "" : ",") + "{\"file\":" + JsonString(file) +
                 ",\"text\":" + JsonString(text) + ",\"replace\":" + JsonBool(replace) +
                 ",\"keep_both\":" + JsonBool(keep_both) + "}";
  }

  std::string out_, err_, refusals_;
  bool failing_ = false;
};

// A command's answer: whether it worked, its lines, and the file it wrote
// in folder of written_in (its name and bytes); a file made anew is
// forgotten once handed over.
Result* Answer(const CollectedOutput& output, const CommandResult& result,
               MemoryFileSystem& written_in, const std::string& folder, bool hand_over) {
  auto* answer = new Result;
  std::string name;
  if (result.outcome == Outcome::kDone && !result.written.empty()) {
    name = result.written.back();
    const std::string path = folder + "/" + name;
    if (Bytes* bytes = written_in.Find(path)) {
      answer->bytes = hand_over ? std::move(*bytes) : *bytes;
    }
    if (hand_over) written_in.Remove(path);
  }
  answer->text = "{\"ok\":" + JsonBool(result.outcome == Outcome::kDone) +
                 ",\"out\":" + JsonString(output.out()) + ",\"err\":" + JsonString(output.err()) +
                 ",\"name\":" + JsonString(name) + ",\"refusals\":" + output.refusals() + "}";
  return answer;
}

Result* JsonAnswer(std::string json) { return new Result{std::move(json), {}}; }

// File number n, or null.
const Given* Find(int n) {
  const auto found = given.find(n);
  return found == given.end() ? nullptr : &found->second;
}

// A path for a new file of that name in folder: the name itself, or a
// folder of a number in front of it when the folder holds a file of that
// name (import and export leave any folder out of a save's name).
std::string FreePath(const std::string& folder, const std::string& name) {
  std::string path = name;
  for (int n = 2; files.Find(folder + "/" + path); ++n) path = std::to_string(n) + "/" + name;
  return path;
}

int Add(const std::string& folder, const std::string& name, std::size_t size) {
  if (size > kLargestInput) return 0;
  const std::string path = FreePath(folder, name);
  files.AddFile(folder + "/" + path, Bytes(size));
  given[next_file] = {folder, path};
  return next_file++;
}

// The commands' file system for file n: its folder.
FolderFileSystem FolderOf(const Given& file) { return FolderFileSystem(files, file.folder); }

// An edit of one save of a card (deleted, brought back, renamed, its
// comment written): the request, with the card's path and the save's first
// block filled in, to the card command edit.
template <typename Request>
Result* EditSave(int card, int first_block,
                 CommandResult (*edit)(FileSystem&, const Request&, CommandOutput&),
                 Request request = {}) {
  const Given* found = Find(card);
  if (!found) return JsonAnswer("null");
  request.card = found->path;
  request.save = std::to_string(first_block);
  FolderFileSystem folder = FolderOf(*found);
  CollectedOutput output;
  return Answer(output, edit(folder, request, output), files, found->folder, false);
}

// What merge and split are asked for besides their files.
constexpr int kKeepBoth = 1;
constexpr int kReplace = 2;
constexpr int kDryRun = 4;

SameNames SameNamesOf(int options) {
  return (options & kKeepBoth) ? SameNames::kKeepBoth
         : (options & kReplace) ? SameNames::kReplace
                                : SameNames::kRefuse;
}

// The files given, copied into work under their names; their paths there,
// in order, in *paths (a file given twice is one path twice). False when a
// number names no file.
bool GiveAll(const int* numbers, int count, MemoryFileSystem& work,
             std::vector<std::string>* paths) {
  std::map<int, std::string> copied;
  for (int i = 0; i < count; ++i) {
    const Given* file = Find(numbers[i]);
    const Bytes* bytes = file ? files.Find(file->folder + "/" + file->path) : nullptr;
    if (!bytes) return false;
    if (!copied.count(numbers[i])) {
      const std::string name = file->path.substr(file->path.rfind('/') + 1);
      std::string path = name;
      for (int n = 2; work.Find(path); ++n) path = std::to_string(n) + "/" + name;
      work.AddFile(path, *bytes);
      copied[numbers[i]] = path;
    }
    paths->push_back(copied[numbers[i]]);
  }
  return true;
}

// The cards a command wrote in work, handed over: their names (without the
// folder before them) and sizes, their bytes one after the other.
Result* CardsAnswer(const CollectedOutput& output, const CommandResult& result,
                    MemoryFileSystem& work, const std::string& folder) {
  auto* answer = new Result;
  std::string list;
  for (const std::string& path : result.written) {
    const Bytes* bytes = work.Find(path);
    if (!bytes) continue;
    // The name inside folder: what follows it and its separator.
    std::string name = path;
    if (!folder.empty() && name.compare(0, folder.size(), folder) == 0) {
      name.erase(0, folder.size());
      if (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
    list += (list.empty() ? "" : ",") + std::string("{\"name\":") + JsonString(name) +
            ",\"size\":" + std::to_string(bytes->size()) + "}";
    answer->bytes.insert(answer->bytes.end(), bytes->begin(), bytes->end());
  }
  answer->text = "{\"ok\":" + JsonBool(result.outcome == Outcome::kDone) +
                 ",\"out\":" + JsonString(output.out()) + ",\"err\":" + JsonString(output.err()) +
                 ",\"files\":[" + list + "],\"refusals\":" + output.refusals() + "}";
  return answer;
}

}  // namespace
}  // namespace card_ferry::web

using namespace card_ferry;
using namespace card_ferry::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE int card_ferry_add_file(const char* name, std::size_t size) {
  return Add(std::to_string(next_file), name, size);
}

EMSCRIPTEN_KEEPALIVE int card_ferry_add_file_beside(int file, const char* name, std::size_t size) {
  const Given* beside = Find(file);
  return beside ? Add(beside->folder, name, size) : 0;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* card_ferry_file_bytes(int file) {
  const Given* found = Find(file);
  Bytes* bytes = found ? files.Find(found->folder + "/" + found->path) : nullptr;
  // Never a null pointer for a file that is there, even an empty one.
  static std::uint8_t empty;
  if (!bytes) return nullptr;
  return bytes->empty() ? &empty : bytes->data();
}

EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_file_size(int file) {
  const Given* found = Find(file);
  const Bytes* bytes = found ? files.Find(found->folder + "/" + found->path) : nullptr;
  return bytes ? bytes->size() : 0;
}

// The file's bytes, replaced by size bytes for the caller to fill: an open
// card set back to what it was before a change, or forward again.
EMSCRIPTEN_KEEPALIVE std::uint8_t* card_ferry_replace_file(int file, std::size_t size) {
  const Given* found = Find(file);
  if (!found || size > kLargestInput) return nullptr;
  Bytes& bytes = files.AddFile(found->folder + "/" + found->path, Bytes(size));
  static std::uint8_t empty;
  return bytes.empty() ? &empty : bytes.data();
}

EMSCRIPTEN_KEEPALIVE void card_ferry_remove_file(int file) {
  if (const Given* found = Find(file)) {
    files.Remove(found->folder + "/" + found->path);
    given.erase(file);
  }
}

// The largest file that card_ferry_add_file takes, so that the page need
// not read a larger one at all.
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_largest_input() { return kLargestInput; }

// Why a file was not taken in, as cardferry words a file it cannot read:
// the answer of a command that failed on it.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_too_large(const char* name) {
  CollectedOutput output;
  MemoryFileSystem none;
  return Answer(output, output.End(name, Refusal::Read(Status(FileError::kTooLarge))), none, "",
                false);
}

EMSCRIPTEN_KEEPALIVE Result* card_ferry_formats() { return JsonAnswer(FormatsJson()); }

// The report on a file, as cardferry check --json and as cardferry check
// print it, from one reading; each save's icon in the bytes.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_check(int file) {
  const Given* found = Find(file);
  if (!found) return JsonAnswer("null");
  FolderFileSystem folder = FolderOf(*found);
  FileReport report;
  if (Refusal refusal = ReportOnFileAt(folder, found->path, &report); !refusal.ok()) {
    return JsonAnswer("null");
  }
  auto* answer = new Result{"{\"reports\":" + ReportJson({report.report}) +
                                ",\"text\":" + JsonString(ReportText(report.report)) + "}",
                            IconPixels(report.report, report.blocks)};
  return answer;
}

EMSCRIPTEN_KEEPALIVE Result* card_ferry_convert(int file, const char* format) {
  const Given* found = Find(file);
  const std::optional<FormatChoice> target = FindFormat(format);
  // The page offers only the formats that cardferry writes.
  if (!found || !target || !target->container->Writable()) return JsonAnswer("null");
  ConvertRequest request;
  request.target = *target;
  request.sources = {found->path};
  FolderFileSystem folder = FolderOf(*found);
  CollectedOutput output;
  return Answer(output, ConvertCards(folder, request, output), files, found->folder, true);
}

// The save in that first block, in the layout named ("mcs", "psx", "psv",
// "raw"), named as cardferry export names it.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_export(int file, int first_block, const char* layout) {
  const Given* found = Find(file);
  if (!found) return JsonAnswer("null");
  ExportRequest request;
  request.card = found->path;
  request.save = std::to_string(first_block);
  request.layout = layout;
  FolderFileSystem folder = FolderOf(*found);
  CollectedOutput output;
  return Answer(output, ExportSave(folder, request, output), files, found->folder, true);
}

// The files, in order, put onto the card; they are in its folder.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_import(int card, const int* saves, int count, int replace) {
  const Given* found = Find(card);
  if (!found) return JsonAnswer("null");
  ImportRequest request;
  request.card = found->path;
  for (int i = 0; i < count; ++i) {
    const Given* save = Find(saves[i]);
    if (!save || save->folder != found->folder) return JsonAnswer("null");
    request.files.push_back(save->path);
  }
  request.replace = replace != 0;
  FolderFileSystem folder = FolderOf(*found);
  CollectedOutput output;
  return Answer(output, ImportSaves(folder, request, output), files, found->folder, false);
}

// The save in that first block of the open card source copied onto the
// open card target, as `cardferry copy SOURCE BLOCK TARGET` copies it. The
// command runs in the target's folder, where the source is seen under its
// own name through a link for as long as the copy takes, so that its words
// name both cards as they were chosen.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_copy(int source, int first_block, int target,
                                             int replace) {
  const Given* from = Find(source);
  const Given* to = Find(target);
  if (!from || !to || source == target) return JsonAnswer("null");
  const std::string link = FreePath(to->folder, FileNameOf(from->path));
  files.AddLink(to->folder + "/" + link, from->folder + "/" + from->path);
  CopyRequest request;
  request.source_card = link;
  request.save = std::to_string(first_block);
  request.target_card = to->path;
  request.replace = replace != 0;
  FolderFileSystem folder = FolderOf(*to);
  CollectedOutput output;
  Result* answer = Answer(output, CopySave(folder, request, output), files, to->folder, false);
  files.Remove(to->folder + "/" + link);
  return answer;
}

EMSCRIPTEN_KEEPALIVE Result* card_ferry_delete(int card, int first_block) {
  return EditSave(card, first_block, DeleteSaveAt);
}

EMSCRIPTEN_KEEPALIVE Result* card_ferry_restore(int card, int first_block) {
  return EditSave(card, first_block, RestoreSaveAt);
}

// The save in that first block given the DexDrive comment text (UTF-8, as
// the page has it; the command refuses what is not plain ASCII), or none
// for "".
EMSCRIPTEN_KEEPALIVE Result* card_ferry_comment(int card, int first_block, const char* text) {
  CommentRequest request;
  request.text = text;
  return EditSave(card, first_block, CommentSaveAt, request);
}

// The save in that first block given the name.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_rename(int card, int first_block, const char* name) {
  RenameRequest request;
  request.name = name;
  return EditSave(card, first_block, RenameSaveAt, request);
}

// A blank card of a format that cardferry writes, named "blank.FORMAT", on
// a file system of its own, so that no chosen file stands in its way.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_new(const char* format) {
  const std::optional<FormatChoice> choice = FindFormat(format);
  // The page offers only the formats that cardferry writes.
  if (!choice || !choice->container->Writable()) return JsonAnswer("null");
  NewCardRequest request;
  request.card = "blank." + std::string(choice->format->short_name);
  request.format = choice;
  MemoryFileSystem made;
  FolderFileSystem folder(made, "new");
  CollectedOutput output;
  return Answer(output, MakeBlankCard(folder, request, output), made, "new", true);
}

// The saves of the files, in order, onto output and numbered cards after it,
// in the format that output's extension names.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_merge(const int* numbers, int count, const char* output,
                                              int options) {
  MemoryFileSystem work;
  MergeRequest request;
  if (!GiveAll(numbers, count, work, &request.files)) return JsonAnswer("null");
  request.output = output;
  request.same_names = SameNamesOf(options);
  request.dry_run = (options & kDryRun) != 0;
  CollectedOutput collected;
  return CardsAnswer(collected, MergeCards(work, request, collected), work, "");
}

// The saves of the files onto a card per game, named as the layout names
// them, in a folder out_dir.
EMSCRIPTEN_KEEPALIVE Result* card_ferry_split(const int* numbers, int count, const char* layout,
                                              const char* out_dir, int options) {
  MemoryFileSystem work;
  SplitRequest request;
  if (!GiveAll(numbers, count, work, &request.cards) || !*out_dir || work.Find(out_dir)) {
    return JsonAnswer("null");
  }
  work.AddEntry(out_dir, EntryKind::kFolder);
  request.out_dir = out_dir;
  request.layout = layout;
  request.same_names = SameNamesOf(options);
  request.dry_run = (options & kDryRun) != 0;
  CollectedOutput collected;
  return CardsAnswer(collected, SplitCards(work, request, collected), work, request.out_dir);
}

EMSCRIPTEN_KEEPALIVE const char* card_ferry_result_text(const Result* result) {
  return result->text.c_str();
}
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_result_text_size(const Result* result) {
  return result->text.size();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* card_ferry_result_bytes(const Result* result) {
  return result->bytes.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t card_ferry_result_bytes_size(const Result* result) {
  return result->bytes.size();
}
EMSCRIPTEN_KEEPALIVE void card_ferry_free(Result* result) { delete result; }

}  // extern "C"

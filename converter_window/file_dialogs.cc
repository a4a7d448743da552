#include "converter_window/file_dialogs.h"

#include <algorithm>
#include <cstring>

#include "converter_window/system_library.h"

namespace card_ferry {
namespace {

using DialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);
using ErrorFunction = DWORD(WINAPI*)();

// comdlg32 is loaded when a dialog is first shown rather than imported
// (system_library.h): importing it makes the loader bring in the shell and
// the print spooler's DLLs as well, a good part of the program's start. It
// stays loaded for the program's life; when it cannot be loaded, every
// dialog fails as one that could not be shown.
HMODULE CommonDialogLibrary() {
  static const HMODULE library = LoadSystemLibrary("comdlg32.dll");
  return library;
}

template <typename Function>
Function CommonDialogFunction(const char* name) {
  return LibraryFunction<Function>(CommonDialogLibrary(), name);
}

// Only the text before the first NUL is the buffer's text: spaces left
// before it would be part of the name that the dialog shows and joins to its
// folder, which overruns the dialog's own path buffer in a deep folder.
void FillWithText(const std::string& text, DialogBuffer* buffer) {
  const std::size_t kept = std::min(text.size(), buffer->size() - 1);
  buffer->fill(' ');
  std::memcpy(buffer->data(), text.data(), kept);
  (*buffer)[kept] = '\0';
  buffer->back() = '\0';
}

DialogOutcome ShowDialog(const char* function_name, HWND form, DWORD flags, std::string filter,
                         std::string title, std::string init_dir,
                         const std::string& default_filename) {
  DialogTexts texts;
  texts.filter = ConvertFilter(std::move(filter));
  texts.title = std::move(title);
  texts.init_dir = std::move(init_dir);
  FillNameBuffers(default_filename, &texts);
  OPENFILENAMEA record =
      MakeOpenFileName(form, reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), flags, &texts);
  const auto show = CommonDialogFunction<DialogFunction>(function_name);
  if (show == nullptr) return {DialogOutcome::Kind::kFailed, {}};
  if (show(&record)) return {DialogOutcome::Kind::kChosen, DialogResultPath(texts.file)};
  // A zero result is a cancel only when the dialog reports no error.
  const auto last_error = CommonDialogFunction<ErrorFunction>("CommDlgExtendedError");
  const bool failed = last_error == nullptr || last_error() != 0;
  return {failed ? DialogOutcome::Kind::kFailed : DialogOutcome::Kind::kCancelled, {}};
}

}  // namespace

std::string ConvertFilter(std::string filter) {
  if (filter.empty() || filter.back() != '|') filter += '|';
  std::replace(filter.begin(), filter.end(), '|', '\0');
  return filter;
}

void FillNameBuffers(const std::string& default_filename, DialogTexts* texts) {
  FillWithText(default_filename, &texts->file);
  FillWithText(std::string(), &texts->file_title);
}

OPENFILENAMEA MakeOpenFileName(HWND owner, HINSTANCE instance, DWORD flags, DialogTexts* texts) {
  OPENFILENAMEA record;
  std::memset(&record, 0, sizeof record);
  record.lStructSize = kOpenFileNameSize;
  record.hwndOwner = owner;
  record.hInstance = instance;
  record.lpstrFilter = texts->filter.c_str();
  record.lpstrFile = texts->file.data();
  record.nMaxFile = kDialogBufferSize;
  record.lpstrFileTitle = texts->file_title.data();
  record.nMaxFileTitle = kDialogBufferSize;
  record.lpstrInitialDir = texts->init_dir.c_str();
  record.lpstrTitle = texts->title.c_str();
  record.Flags = flags;
  return record;
}

std::string DialogResultPath(const DialogBuffer& buffer) {
  const char* const begin = buffer.data();
  const char* end = static_cast<const char*>(std::memchr(begin, '\0', buffer.size()));
  if (end == nullptr) end = begin + buffer.size();
  const char* first = begin;
  while (first < end && *first == ' ') ++first;
  while (end > first && end[-1] == ' ') --end;
  return std::string(first, end);
}

DialogOutcome OpenDialog(HWND form, std::string filter, std::string title, std::string init_dir) {
  return ShowDialog("GetOpenFileNameA", form, kOpenDialogFlags, std::move(filter), std::move(title),
                    std::move(init_dir), std::string());
}

DialogOutcome SaveDialog(HWND form, std::string filter, std::string title, std::string init_dir,
                         const std::string& default_filename) {
  return ShowDialog("GetSaveFileNameA", form, kSaveDialogFlags, std::move(filter), std::move(title),
                    std::move(init_dir), default_filename);
}

}  // namespace card_ferry

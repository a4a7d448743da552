// Win32 file system through the ANSI functions: paths are the ANSI texts that
// the text box and the common dialogs give (UTF-8 where the manifest asks).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/read_exactly.h"
#include "platform/temporary_name.h"
#include "platform/unique_handle.h"
#include "platform/win32_status.h"

namespace card_ferry {

Status Win32Status(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Status(FileError::kNotFound, static_cast<long>(error));
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Status(FileError::kPermissionDenied, static_cast<long>(error));
    case ERROR_WRITE_PROTECT:
      return Status(FileError::kReadOnlyFileSystem, static_cast<long>(error));
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Status(FileError::kDiskFull, static_cast<long>(error));
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return Status(FileError::kNameTooLong, static_cast<long>(error));
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Status(FileError::kInvalidName, static_cast<long>(error));
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Status(FileError::kInUse, static_cast<long>(error));
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Status(FileError::kExists, static_cast<long>(error));
    case ERROR_CANT_RESOLVE_FILENAME:
      return Status(FileError::kLinkLoop, static_cast<long>(error));
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
      return Status(FileError::kIoError, static_cast<long>(error));
    default:
      return Status(FileError::kOther, static_cast<long>(error));
  }
}

namespace {

// ReadFile and WriteFile take a DWORD count; stay well inside it.
constexpr std::size_t kMaxChunk = 1u << 30;

Status LastError() { return Win32Status(GetLastError()); }

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The folder part of a path with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// A path of the ANSI code page in UTF-16, as the ANSI functions take it.
// A text of UTF-16 for the W functions, ended by its NUL. Not std::wstring:
// the standard library keeps its code in one object that would add some
// 30 KiB to each of the four programs.
using WideText = std::vector<wchar_t>;

WideText Widen(const std::string& text) {
  WideText wide(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(text.size()));
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
  wide.back() = L'\0';
  return wide;
}

bool BeginsWith(const WideText& text, const wchar_t* prefix) {
  return std::wcsncmp(text.data(), prefix, std::wcslen(prefix)) == 0;
}

WideText WidePath(const std::string& path) {
  WideText wide = Widen(path);
  DWORD n = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
  if (n <= MAX_PATH) return wide;  // n counts the NUL
  WideText full(n, L'\0');
  n = GetFullPathNameW(wide.data(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n + 1);  // the characters and the NUL
  if (BeginsWith(full, L"\\\\?\\")) return full;
  // "\\server\share\..." becomes "\\?\UNC\server\share\...", "C:\..." "\\?\C:\...".
  const bool unc = BeginsWith(full, L"\\\\");
  const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  WideText prefixed(prefix, prefix + std::wcslen(prefix));
  prefixed.insert(prefixed.end(), full.begin() + (unc ? 1 : 0), full.end());
  return prefixed;
}

std::string TempName(DWORD pid, int attempt) {
  return TemporaryName(kWindowsTemporaryName, pid, attempt);
}

bool ProcessHasEnded(DWORD pid) {
  UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// Removes the temporaries in the folder whose process has ended: a process
// that was ended from outside cannot remove its own.
void RemoveStaleTemporaries(const std::string& folder) {
  constexpr std::string_view kPattern = "~cf*.tmp";
  const WideText pattern = WidePath(folder + std::string(kPattern));
  // The folder's part of the pattern, without the pattern and its NUL.
  const std::size_t folder_length = pattern.size() - 1 - kPattern.size();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.data(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD self = GetCurrentProcessId();
  do {
    // Temporaries' names are ASCII.
    std::string name;
    for (const wchar_t* c = found.cFileName; *c != L'\0'; ++c) {
      name += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    const DWORD pid = TemporaryNameProcess(kWindowsTemporaryName, name);
    if (pid != 0 && pid != self && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ProcessHasEnded(pid)) {
      // Passed over when it fails: the leftover is in nobody's way.
      WideText leftover(pattern.begin(),
                        pattern.begin() + static_cast<std::ptrdiff_t>(folder_length));
      leftover.insert(leftover.end(), found.cFileName,
                      found.cFileName + std::wcslen(found.cFileName) + 1);
      DeleteFileW(leftover.data());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The temporary of the write in progress, for the console control handler,
// which runs on a thread of its own. One write at a time is covered; a
// leftover of any other is removed by a later write into its folder.
struct PendingTemporary {
  std::atomic<bool> active{false};
  wchar_t path[32768] = {};
};
PendingTemporary pending_temporary;

void SetPending(const WideText& path) {
  pending_temporary.active = false;
  if (path.size() > sizeof pending_temporary.path / sizeof pending_temporary.path[0]) return;
  std::memcpy(pending_temporary.path, path.data(), path.size() * sizeof(wchar_t));
  pending_temporary.active = true;
}

void ClearPending() { pending_temporary.active = false; }

BOOL WINAPI RemovePendingAndEnd(DWORD event) {
  // The file is opened with FILE_SHARE_DELETE, so it can be deleted while
  // it is written: it goes when the process ends and its handle is closed.
  if (pending_temporary.active) DeleteFileW(pending_temporary.path);
  (void)event;
  return FALSE;  // the next handler, in the end the system's, ends the process
}

// Whether another program holds the file open, which is what a replace
// that failed as access denied may mean: Windows refuses to replace a file
// held without the sharing of deletion, and Wine one held open at all,
// however it is shared; the folder's permissions may also refuse it. Asking
// for the right to delete the file alone tells them apart: a sharing
// violation is another program, and so is that right granted after all,
// for then nothing but an open handle can have stood in the way.
bool HeldOpen(const std::string& path) {
  UniqueFileHandle probe(CreateFileA(path.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return probe || GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsTransientPublishError(DWORD error) {
  // Virus scanners and indexers briefly hold new files open.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

class Win32WritableFile final : public WritableFile {
 public:
  // temp_path as WidePath gives it.
  Win32WritableFile(UniqueFileHandle file, WideText temp_path, std::string target_path)
      : file_(std::move(file)),
        temp_path_(std::move(temp_path)),
        target_path_(std::move(target_path)) {
    SetPending(temp_path_);
  }
  ~Win32WritableFile() override {
    if (!done_) (void)Discard();
  }

  Status Write(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      const DWORD chunk = static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk);
      DWORD written = 0;
      if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) return LastError();
      // A short write means a full disk or a lost volume.
      if (written != chunk) return Status(FileError::kDiskFull);
      data += chunk;
      n -= chunk;
    }
    return Status();
  }
  Status Flush() override { return FlushFileBuffers(file_.get()) ? Status() : LastError(); }
  Status Close() override { return file_.reset() ? Status() : LastError(); }

  Status Publish(IfExists if_exists) override { return PublishAfter(if_exists, {}); }

  // The look comes before each try: a program that held the target for a
  // moment may have written it meanwhile.
  Status PublishAfter(IfExists if_exists, const BeforePublish& before) override {
    // No MOVEFILE_COPY_ALLOWED: across volumes that would turn into a copy
    // and a delete, which is not one step. The temp file is in the target's
    // folder, so the move is a rename. Without MOVEFILE_REPLACE_EXISTING it
    // fails when the name is taken.
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (if_exists == IfExists::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    for (int attempt = 0;; ++attempt) {
      if (before) {
        if (Status status = before(); !status.ok()) return status;
      }
      if (MoveFileExW(temp_path_.data(), Widen(target_path_).data(), flags)) break;
      const DWORD error = GetLastError();
      if (attempt == 4 || !IsTransientPublishError(error)) {
        if (error == ERROR_ACCESS_DENIED && HeldOpen(target_path_)) {
          return Status(FileError::kInUse, static_cast<long>(error));
        }
        return Win32Status(error);
      }
      Sleep(50);
    }
    done_ = true;
    ClearPending();
    return Status();
  }

  Status Discard() override {
    done_ = true;
    ClearPending();
    file_.reset();
    return DeleteFileW(temp_path_.data()) ? Status() : LastError();
  }

 private:
  UniqueFileHandle file_;
  WideText temp_path_;
  std::string target_path_;
  bool done_ = false;
};

// Whether the name that Win32 finds no file at is taken all the same: Wine
// shows a Unix symbolic link to nothing as no entry at all (and its rename
// would replace it), but making a new file of that name fails as the name
// exists. The file made when the name is free goes again when its handle is
// closed. Under Wine only: elsewhere no entry is hidden so.
bool IsHiddenUnixLink(const std::string& path) {
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) return false;
  UniqueFileHandle probe(
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return !probe && GetLastError() == ERROR_FILE_EXISTS;
}

// What an opened name is by its file type: NUL, CON and COM1 open as
// devices, and under Wine a Unix FIFO as a pipe. A disk file is given as a
// regular file, though it may still be a folder.
EntryKind KindOfOpened(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      return EntryKind::kRegularFile;
    case FILE_TYPE_CHAR:
      return EntryKind::kDevice;
    case FILE_TYPE_PIPE:
      return EntryKind::kPipe;
    default:
      return EntryKind::kOther;
  }
}

// The path to write a regular file at: as given, unless the name leads
// elsewhere, through a symbolic link (and under Wine, a Unix one), when it is
// the file the link leads to, so that the link stays.
std::string PathToWrite(HANDLE file, const std::string& path) {
  char final_path[MAX_PATH + 8];
  const DWORD n = GetFinalPathNameByHandleA(file, final_path, sizeof final_path,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= sizeof final_path) return path;
  std::string_view resolved(final_path, n);
  std::string result;
  if (resolved.substr(0, 8) == "\\\\?\\UNC\\") {
    result = "\\\\" + std::string(resolved.substr(8));
  } else if (resolved.substr(0, 4) == "\\\\?\\") {
    result = std::string(resolved.substr(4));
  } else {
    result = std::string(resolved);
  }
  char full_path[MAX_PATH];
  const DWORD full = GetFullPathNameA(path.c_str(), sizeof full_path, full_path, nullptr);
  if (result.size() >= MAX_PATH ||
      (full > 0 && full < sizeof full_path &&
       EqualsIgnoringAsciiCase(std::string_view(full_path, full), result))) {
    return path;
  }
  return result;
}

}  // namespace

// Set by EnableEditLocks (edit_lock_win32.cc).
EditLockFunction edit_lock = nullptr;
EditLockHeldFunction edit_lock_held_elsewhere = nullptr;

namespace {

// A disk file opened for reading, or why not. Readers may share; writers
// may not, so the file cannot change while it is read. A file that another
// program holds for a moment (under Wine, another cardferry putting its new
// card in place holds it while it renames it) is tried again for a second;
// then a file that another cardferry holds the edit lock of is said to be
// that.
Status OpenDiskFile(const std::string& path, UniqueFileHandle* opened) {
  if (path.empty()) return Status(FileError::kNotFound);
  UniqueFileHandle file;
  for (int attempt = 0;; ++attempt) {
    file.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file || GetLastError() != ERROR_SHARING_VIOLATION || attempt == 50) break;
    Sleep(20);
  }
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION && edit_lock_held_elsewhere &&
        edit_lock_held_elsewhere(path)) {
      return Status(FileError::kLocked, static_cast<long>(error));
    }
    // A folder cannot be opened this way, and says so as access denied.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status(FileError::kIsFolder, static_cast<long>(error));
    }
    return Win32Status(error);
  }
  // Only a disk file is a card file.
  if (const EntryKind kind = KindOfOpened(file.get()); kind != EntryKind::kRegularFile) {
    return Status(ErrorForKind(kind));
  }
  *opened = std::move(file);
  return Status();
}

class Win32FileSystem final : public FileSystem {
 public:
  std::optional<std::uint64_t> FileLength(const std::string& path) override {
    // Reads the length from the directory entry, so a file that another
    // program holds open without sharing still counts as present.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::nullopt;
    }
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }

  Status ReadWholeFile(const std::string& path, std::size_t spare_capacity, Bytes* bytes) override {
    UniqueFileHandle file;
    if (Status status = OpenDiskFile(path, &file); !status.ok()) return status;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return LastError();
    if (size.QuadPart < 0) return Status(FileError::kNotRegularFile);
    auto read_some = [&file](std::uint8_t* buffer, std::size_t n, std::size_t* got) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk), &read,
                    nullptr)) {
        return LastError();
      }
      *got = read;
      return Status();
    };
    return ReadExactly(static_cast<std::uint64_t>(size.QuadPart), spare_capacity, read_some, bytes);
  }

  Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                       std::uint64_t* length) override {
    UniqueFileHandle file;
    if (Status status = OpenDiskFile(path, &file); !status.ok()) return status;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return LastError();
    if (size.QuadPart < 0) return Status(FileError::kNotRegularFile);
    const auto whole = static_cast<std::uint64_t>(size.QuadPart);
    auto read_some = [&file](std::uint8_t* buffer, std::size_t n, std::size_t* got) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk), &read,
                    nullptr)) {
        return LastError();
      }
      *got = read;
      return Status();
    };
    if (Status status = ReadExactly(whole < max_bytes ? whole : max_bytes, 0, read_some, bytes);
        !status.ok()) {
      return status;
    }
    *length = whole;
    return Status();
  }

  // The edit lock is cardferry's, not the four programs', which edit no
  // file in place: its code comes in only with EnableEditLocks, so that the
  // programs stay small.
  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return edit_lock ? edit_lock(*this, path, lock) : Status(FileError::kOther);
  }

  Status Inspect(const std::string& path, EntryInfo* info) override {
    *info = EntryInfo();
    if (path.empty()) return Status();
    // Attribute access only: it opens folders too (with backup semantics),
    // and files that another program holds without sharing.
    UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
      const DWORD error = GetLastError();
      switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: {
          // A symbolic link whose file is missing still has attributes.
          const DWORD attributes = GetFileAttributesA(path.c_str());
          if ((attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) ||
              (error == ERROR_FILE_NOT_FOUND && IsHiddenUnixLink(path))) {
            info->kind = EntryKind::kDanglingLink;
          }
          return Status();
        }
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
          return Win32Status(error);
        default:
          // Names that cannot be opened at all as files: CON, and under
          // Wine a Unix socket.
          info->kind = EntryKind::kOther;
          return Status();
      }
    }
    if (const EntryKind kind = KindOfOpened(file.get()); kind != EntryKind::kRegularFile) {
      info->kind = kind;
      return Status();
    }
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(file.get(), &data)) return LastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      info->kind = EntryKind::kFolder;
      return Status();
    }
    info->kind = EntryKind::kRegularFile;
    info->read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info->id = {data.dwVolumeSerialNumber,
                (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    info->file_path = PathToWrite(file.get(), path);
    return Status();
  }

  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override {
    const std::string folder = FolderOf(file_path);
    if (folder.size() == file_path.size()) return Status(FileError::kInvalidName);
    RemoveStaleTemporaries(folder);

    // What a replaced file keeps; read-only is refused before this, and a
    // new file gets the usual attributes.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD old_attributes = GetFileAttributesA(file_path.c_str());
    DWORD attributes =
        old_attributes == INVALID_FILE_ATTRIBUTES || (old_attributes & FILE_ATTRIBUTE_DIRECTORY)
            ? 0
            : old_attributes & kKept;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;

    for (int attempt = 0; attempt < 100; ++attempt) {
      WideText temp_path = WidePath(folder + TempName(GetCurrentProcessId(), attempt));
      // FILE_SHARE_DELETE lets the console control handler remove the file
      // while it is being written.
      UniqueFileHandle temp(CreateFileW(temp_path.data(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, attributes, nullptr));
      if (temp) {
        *file =
            std::make_unique<Win32WritableFile>(std::move(temp), std::move(temp_path), file_path);
        return Status();
      }
      const DWORD error = GetLastError();
      if (error == ERROR_PATH_NOT_FOUND) {
        return Status(FileError::kFolderNotFound, static_cast<long>(error));
      }
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Win32Status(error);
    }
    return Status(FileError::kExists);
  }

  Status CreateFolder(const std::string& path) override {
    if (path.empty()) return Status(FileError::kInvalidName);
    if (CreateDirectoryW(WidePath(path).data(), nullptr)) return Status();
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return Status(FileError::kFolderNotFound, static_cast<long>(error));
    return Win32Status(error);
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

void RemoveTemporaryOnInterrupt() { SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE); }

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

void PauseMilliseconds(std::uint32_t ms) { Sleep(ms); }

}  // namespace card_ferry

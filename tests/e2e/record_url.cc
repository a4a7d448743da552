// A stand-in web browser for the end-to-end tests. Registered as the handler
// of http and https addresses, it writes the folder it was started in and the
// arguments it was started with into the file that the environment variable
// CARD_FERRY_URL_RECORD names, one per line in UTF-8, so that a test can see
// what the shell opened, and where.
//
//   record_url --register     make it the handler (keeps the old command)
//   record_url --unregister   put the old handler back
//   record_url ARGS...        record ARGS (what the shell does)
//
// The handler goes into HKEY_CLASSES_ROOT itself: Wine 8's ShellExecute reads
// the protocol's command there and does not look at the per-user
// HKCU\Software\Classes. That is the machine's own web-link handler, so
// --register and --unregister refuse to run anywhere but in a Wine prefix,
// and say so with the exit code kNotUnderWine, which ctest counts as a skip:
// on a real Windows machine an interrupted test run would otherwise leave
// every web link opening this program.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/unique_handle.h"
#include "tests/e2e/wine_settings.h"

namespace {

constexpr const wchar_t* kSchemes[] = {L"http", L"https"};
constexpr wchar_t kSavedValue[] = L"CardFerryTestSavedCommand";
constexpr wchar_t kRecordVariable[] = L"CARD_FERRY_URL_RECORD";
constexpr int kNotUnderWine = 77;  // SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt

std::wstring CommandKey(const wchar_t* scheme) {
  return std::wstring(scheme) + L"\\shell\\open\\command";
}

std::wstring ReadString(HKEY key, const wchar_t* name, bool* found) {
  DWORD type = 0;
  DWORD size = 0;
  *found = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
           (type == REG_SZ || type == REG_EXPAND_SZ);
  if (!*found) return std::wstring();
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

bool WriteString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

int Register() {
  // A result of MAX_PATH means the path was cut to fit.
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::wstring command = L"\"" + std::wstring(self) + L"\" \"%1\"";
  for (const wchar_t* scheme : kSchemes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, CommandKey(scheme).c_str(), 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return 1;
    }
    bool saved = false;
    ReadString(key, kSavedValue, &saved);
    bool had = false;
    const std::wstring old = ReadString(key, nullptr, &had);
    // Registering twice must not save the recorder as the old handler.
    const bool ok =
        (saved || WriteString(key, kSavedValue, old)) && WriteString(key, nullptr, command);
    RegCloseKey(key);
    if (!ok) return 1;
  }
  return 0;
}

int Unregister() {
  for (const wchar_t* scheme : kSchemes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CommandKey(scheme).c_str(), 0, KEY_READ | KEY_WRITE,
                      &key) != ERROR_SUCCESS) {
      continue;
    }
    bool saved = false;
    const std::wstring old = ReadString(key, kSavedValue, &saved);
    if (saved) {
      WriteString(key, nullptr, old);
      RegDeleteValueW(key, kSavedValue);
    }
    RegCloseKey(key);
  }
  return 0;
}

int Record(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(kRecordVariable, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;  // not started by a test
  wchar_t folder[MAX_PATH];
  const DWORD folder_length = GetCurrentDirectoryW(MAX_PATH, folder);
  std::string lines = Utf8(folder_length > 0 && folder_length < MAX_PATH ? folder : L"") + "\n";
  for (int i = 1; i < argc; ++i) lines += Utf8(argv[i]) + "\n";
  // Written under another name first, so that the test never reads half.
  const std::wstring part = std::wstring(path) + L".part";
  card_ferry::UniqueFileHandle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 1;
  DWORD written = 0;
  const bool ok =
      WriteFile(file.get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
      written == lines.size();
  if (!file.reset() || !ok) return 1;
  return MoveFileExW(part.c_str(), path, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using card_ferry::e2e::RunningUnderWine;
  const bool registering = argc == 2 && std::wstring(argv[1]) == L"--register";
  const bool unregistering = argc == 2 && std::wstring(argv[1]) == L"--unregister";
  if ((registering || unregistering) && !RunningUnderWine()) {
    std::fputs(
        "record_url: this is not Wine (ntdll has no wine_get_version), so the web-link handler "
        "of this machine is left alone; the credit-line tests are skipped.\n",
        stderr);
    return kNotUnderWine;
  }
  if (registering) return Register();
  if (unregistering) return Unregister();
  return Record(argc, argv);
}

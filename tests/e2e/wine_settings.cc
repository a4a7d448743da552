#include "tests/e2e/wine_settings.h"

namespace card_ferry::e2e {
namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";
// Wine keeps each program's last folder under LastVisitedMRU; Windows keeps
// it, and the last files, in further keys beside it.
constexpr wchar_t kDialogMemoryKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32";

// Wine reads a program's own settings under this key and its file name.
constexpr wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\";

std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t) > 0 ? size / sizeof(wchar_t) - 1 : 0);
  return value;
}

bool WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ScopedLogPixels::ScopedLogPixels(int dpi) {
  DWORD old = 0;
  DWORD size = sizeof old;
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD,
                                    nullptr, &old, &size);
  if (read == ERROR_SUCCESS) {
    old_ = old;
  } else if (read != ERROR_FILE_NOT_FOUND) {
    return;
  }
  const DWORD value = static_cast<DWORD>(dpi);
  valid_ = RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &value,
                           sizeof value) == ERROR_SUCCESS;
}

ScopedLogPixels::~ScopedLogPixels() {
  if (!valid_) return;
  if (old_) {
    const DWORD value = *old_;
    RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &value, sizeof value);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
  }
}

ScopedDisabledDlls::ScopedDisabledDlls(const std::wstring& program_file_name,
                                       std::vector<std::wstring> dlls)
    : key_(kAppDefaultsKey + program_file_name + L"\\DllOverrides"), dlls_(std::move(dlls)) {
  for (const std::wstring& dll : dlls_) old_.push_back(ReadString(key_, dll));
  valid_ = true;
  for (const std::wstring& dll : dlls_) valid_ = WriteString(key_, dll, L"d") && valid_;
}

ScopedDisabledDlls::~ScopedDisabledDlls() {
  for (std::size_t i = 0; i < dlls_.size(); ++i) {
    if (old_[i]) {
      WriteString(key_, dlls_[i], *old_[i]);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), dlls_[i].c_str());
    }
  }
}

bool ClearDialogMemory() {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kDialogMemoryKey);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace card_ferry::e2e

#include "ui/start_with_windows.h"

#include <vector>

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

namespace sonarel::ui {
namespace {

using platform::UniqueRegistryKey;

std::unexpected<std::string> failure(LSTATUS status) {
  return std::unexpected(platform::windows_error_text(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
}

UniqueRegistryKey open_key(const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key) != ERROR_SUCCESS) return {};
  return UniqueRegistryKey(key);
}

// Task Manager's entry: binary data whose first byte is even while the entry is enabled
// and odd once the user disabled it (2 or 6 against 3 or 7 as seen on Windows 10 and 11;
// Microsoft does not document the layout).
bool disabled_in_task_manager(const StartupKeys& keys) {
  const UniqueRegistryKey key = open_key(keys.approved, KEY_QUERY_VALUE);
  if (!key) return false;
  BYTE data[64]{};
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), kStartupValueName, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
  return type == REG_BINARY && size > 0 && (data[0] & 1) != 0;
}

}  // namespace

std::wstring startup_command(std::wstring_view exe) {
  std::wstring command = L"\"";
  command += exe;
  command += L"\" --tray";
  return command;
}

bool starts_with_windows(const StartupKeys& keys) {
  const UniqueRegistryKey key = open_key(keys.run, KEY_QUERY_VALUE);
  if (!key) return false;
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), kStartupValueName, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  return !disabled_in_task_manager(keys);
}

std::expected<void, std::string> start_with_windows(std::wstring_view exe, const StartupKeys& keys) {
  HKEY created = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keys.run, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &created, nullptr);
  if (status != ERROR_SUCCESS) return failure(status);
  const UniqueRegistryKey run(created);
  const std::wstring command = startup_command(exe);
  status = RegSetValueExW(run.get(), kStartupValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return failure(status);
  // The user asked for it now: an entry Task Manager marked disabled would keep it off.
  if (disabled_in_task_manager(keys)) {
    const UniqueRegistryKey approved = open_key(keys.approved, KEY_SET_VALUE);
    if (!approved) return failure(ERROR_ACCESS_DENIED);
    status = RegDeleteValueW(approved.get(), kStartupValueName);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failure(status);
  }
  return {};
}

std::expected<void, std::string> stop_starting_with_windows(const StartupKeys& keys) {
  const UniqueRegistryKey run = open_key(keys.run, KEY_SET_VALUE);
  if (!run) return {};  // no Run key: nothing starts
  const LSTATUS status = RegDeleteValueW(run.get(), kStartupValueName);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failure(status);
  return {};
}

}  // namespace sonarel::ui

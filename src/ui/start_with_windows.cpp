#include "ui/start_with_windows.h"

#include "platform/windows/windows_error.h"

namespace sonarel::ui {
namespace {

std::unexpected<std::string> failure(LSTATUS status) {
  return std::unexpected(platform::windows_error_text(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
}

// Task Manager's entry: binary data whose first byte is even while the entry is enabled
// and odd once the user disabled it (2 or 6 against 3 or 7 as seen on Windows 10 and 11;
// Microsoft does not document the layout).
bool disabled_in_task_manager(const StartupKeys& keys) {
  BYTE data[64]{};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, keys.approved, kStartupValueName, RRF_RT_REG_BINARY, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  return size > 0 && (data[0] & 1) != 0;
}

// A value or key that is not there is what removing it wants.
std::expected<void, std::string> delete_value(const wchar_t* key) {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, kStartupValueName);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failure(status);
  return {};
}

}  // namespace

std::wstring startup_command(std::wstring_view exe) {
  std::wstring command = L"\"";
  command += exe;
  command += L"\" --tray";
  return command;
}

bool starts_with_windows(const StartupKeys& keys) {
  const bool run_value = RegGetValueW(HKEY_CURRENT_USER, keys.run, kStartupValueName,
                                      RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                                      nullptr) == ERROR_SUCCESS;
  return run_value && !disabled_in_task_manager(keys);
}

std::expected<void, std::string> start_with_windows(std::wstring_view exe, const StartupKeys& keys) {
  const std::wstring command = startup_command(exe);
  // The Run key is made when missing.
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, keys.run, kStartupValueName, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return failure(status);
  // The user asked for it now: an entry Task Manager marked disabled would keep it off.
  if (disabled_in_task_manager(keys)) return delete_value(keys.approved);
  return {};
}

std::expected<void, std::string> stop_starting_with_windows(const StartupKeys& keys) {
  return delete_value(keys.run);
}

}  // namespace sonarel::ui

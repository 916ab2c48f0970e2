#include "settings/start_with_windows.h"

#include "platform/windows/long_path.h"
#include "platform/windows/windows_error.h"

namespace sonarel::settings {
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

std::wstring window_program_of(std::wstring_view running_executable) {
  std::wstring program(running_executable);
  const std::size_t slash = program.find_last_of(L"\\/");
  const std::size_t dot = program.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return program;
  const std::wstring_view extension = std::wstring_view(program).substr(dot);
  if (CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), L".com", 4, TRUE) == CSTR_EQUAL) {
    program.replace(dot, std::wstring::npos, L".exe");
  }
  return program;
}

std::wstring command_program(std::wstring_view command) {
  const std::size_t start = command.find_first_not_of(L" \t");
  if (start == std::wstring_view::npos) return {};
  command.remove_prefix(start);
  if (command.front() == L'"') {
    command.remove_prefix(1);
    return std::wstring(command.substr(0, command.find(L'"')));
  }
  return std::wstring(command.substr(0, command.find_first_of(L" \t")));
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  if (a.empty() || b.empty()) return false;
  const std::wstring full_a = platform::absolute_path(std::wstring(a));
  const std::wstring full_b = platform::absolute_path(std::wstring(b));
  return CompareStringOrdinal(full_a.c_str(), static_cast<int>(full_a.size()), full_b.c_str(),
                              static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

bool starts_with_windows(std::wstring_view window_program, const StartupKeys& keys) {
  // REG_EXPAND_SZ values come back expanded: %LOCALAPPDATA% and the like are compared as paths.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, keys.run, kStartupValueName, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::wstring command(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(command.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, keys.run, kStartupValueName, RRF_RT_REG_SZ, nullptr, command.data(), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  command.resize(wcsnlen(command.c_str(), command.size()));
  return same_path(command_program(command), window_program) && !disabled_in_task_manager(keys);
}

std::expected<void, std::string> start_with_windows(std::wstring_view window_program, const StartupKeys& keys) {
  const DWORD attributes = GetFileAttributesW(platform::win32_path(std::filesystem::path(window_program)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure(static_cast<LSTATUS>(GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failure(ERROR_FILE_NOT_FOUND);
  const std::wstring command = startup_command(window_program);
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

}  // namespace sonarel::settings

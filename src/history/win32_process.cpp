// The process's own environment and executable path, read with the wide-character calls
// so that non-ASCII user names and folders, and paths longer than MAX_PATH, work.

#include <windows.h>

#include <optional>
#include <string>

#include "history/history.h"
#include "platform/windows/utf16.h"

namespace sonarel::history {
namespace {

std::optional<std::string> variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return platform::to_utf8(value);
    }
    value.resize(length);  // `length` counts the terminating NUL here
  }
}

std::string executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return platform::to_utf8(path);
    }
    if (path.size() >= 32768 * 2) return {};  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

}  // namespace

History History::open() {
  return open(HistoryEnvironment{variable(L"SONAREL_HISTORY"), variable(L"APPDATA"), executable_path()});
}

}  // namespace sonarel::history

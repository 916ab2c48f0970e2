/*
 * Asks Windows for an environment variable or the program's own path, neither of known length.
 * Both functions try a buffer first and repeat with a larger one until the answer fits.
 */
#include "platform/windows/environment.h"

#include <windows.h>

#include "platform/windows/utf16.h"

namespace sonarel::platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = to_utf16(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // A length of 0 can mean not set or empty; clearing the error first keeps a stale code from
    // deciding which.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return to_utf8(value);
    }
    value.resize(length);  // `length` counts the terminating NUL here: the variable grew
  }
}

std::wstring executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // Doubling from 260, the last size tried is 66560.
    if (path.size() >= 32768 * 2) return {};  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

}  // namespace sonarel::platform

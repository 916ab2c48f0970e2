// The process's own environment and executable path, read with the wide-character calls
// so that non-ASCII user names and folders, and paths longer than MAX_PATH, work.

#include <windows.h>

#include <optional>
#include <string>

#include "history/history.h"
#include "platform/windows/environment.h"
#include "platform/windows/utf16.h"

namespace sonarel::history {
namespace {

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
  return open(HistoryEnvironment{platform::environment_variable("SONAREL_HISTORY"),
                                       platform::environment_variable("APPDATA"), executable_path()});
}

}  // namespace sonarel::history

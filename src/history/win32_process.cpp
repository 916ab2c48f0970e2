// The process's own environment and executable path, read with the wide-character calls
// so that non-ASCII user names and folders, and paths longer than MAX_PATH, work.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <utility>

#include "history/file_store.h"
#include "history/history.h"
#include "platform/windows/environment.h"
#include "platform/windows/utf16.h"

namespace sonarel::history {
namespace {

// The user's roaming application data folder, wherever the user or an administrator moved it.
std::optional<std::string> roaming_app_data() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::string> path;
  if (SUCCEEDED(result) && folder != nullptr) path = platform::to_utf8(folder);
  CoTaskMemFree(folder);  // also after a failure, as the documentation asks
  return path;
}

}  // namespace

HistoryEnvironment process_history_environment() {
  std::string executable = platform::to_utf8(platform::executable_path());
  const bool portable = portable_marker_beside(executable, system_file_store());
  return HistoryEnvironment{platform::environment_variable("SONAREL_HISTORY"),
                            platform::environment_variable("APPDATA"), std::move(executable), roaming_app_data(),
                            portable};
}

}  // namespace sonarel::history

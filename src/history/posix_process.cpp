// The process's own environment and executable path on POSIX systems (the native build).

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "history/file_store.h"
#include "history/history.h"

namespace sonarel::history {
namespace {

// Keeps an unset variable apart from one set to an empty text, and copies the value, since a later
// change to the environment may invalidate the pointer.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string executable_path() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete and is read again at twice the size.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

HistoryEnvironment process_history_environment() {
  std::string executable = executable_path();
  // Must come before executable is moved into the result below.
  const bool portable = portable_marker_beside(executable, system_file_store());
  return HistoryEnvironment{variable("SONAREL_HISTORY"), variable("APPDATA"), std::move(executable), std::nullopt,
                            portable};
}

}  // namespace sonarel::history

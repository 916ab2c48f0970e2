#pragma once

// "--export-history FILE": the history written to FILE as CSV, without a window. Portable:
// the history, the file operations and the output are passed in.

#include <functional>
#include <string>
#include <string_view>

#include "history/history.h"

namespace sonarel::history {
class FileStore;
}

namespace sonarel::app {

// The line printed when no file follows the option.
inline constexpr std::string_view kExportUsage = "Usage: sonarel --export-history FILE.csv\n";

// Opens the history through `open_history` (as the window opens it), exports it to `file`
// (UTF-8, as typed) and writes one line through `write`: the usage when `file` is empty,
// else the outcome, which names the file as typed. Returns the exit status: 0 exported,
// 1 not exported, 2 no file given (the history is then not even opened).
int run_export_history(const std::string& file, const std::function<history::History()>& open_history,
                       const history::FileStore& files, const std::function<void(std::string_view)>& write);

}  // namespace sonarel::app

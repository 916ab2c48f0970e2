#pragma once

// "--export-history FILE": the history written to FILE as CSV, without a window. Portable:
// the history, the file operations and the output are passed in.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/track.h"

namespace sonarel::history {
class FileStore;
}

namespace sonarel::app {

// The line printed when no file follows the option.
inline constexpr std::string_view kExportUsage = "Usage: sonarel --export-history FILE.csv\n";

// The history's songs, read without changing anything, or why they could not be read.
using HistoryReader = std::function<std::expected<std::vector<history::Track>, std::string>()>;

// Reads the history through `read_history` (only reads: the history file is never moved
// or written), exports it to `file` (UTF-8, as typed) and writes one line through
// `write`: the usage when `file` is empty, else the outcome, which names the file as
// typed. Returns the exit status: 0 exported, 1 not exported (nor when the history could
// not be read), 2 no file given (the history is then not even read).
int run_export_history(const std::string& file, const HistoryReader& read_history, const history::FileStore& files,
                       const std::function<void(std::string_view)>& write);

}  // namespace sonarel::app

/*
 * Reads the songs, hands them to the exporter, and turns the result into one written line and an
 * exit status.
 */
#include "app/export_mode.h"

#include "history/file_names.h"
#include "history/history_export.h"

namespace sonarel::app {

int run_export_history(const std::string& file, const HistoryReader& read_history, const history::FileStore& files,
                       const std::function<void(std::string_view)>& write) {
  if (file.empty()) {
    write(kExportUsage);
    return 2;
  }
  const auto songs = read_history();
  // A failed read becomes a failed export result, so both failures share the outcome text and
  // status 1.
  const history::ExportResult exported = songs ? history::export_history(*songs, history::path_from_utf8(file), files)
                                               : history::ExportResult(std::unexpected(songs.error()));
  write(history::export_outcome_text(file, exported) + "\n");
  return exported ? 0 : 1;
}

}  // namespace sonarel::app

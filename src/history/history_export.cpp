#include "history/history_export.h"

#include "history/file_names.h"
#include "history/file_store.h"
#include "history/history_csv.h"
#include "history/replace_file.h"

namespace sonarel::history {

ExportResult export_history(const std::vector<Track>& entries, const std::filesystem::path& target,
                            const FileStore& files) {
  // Said plainly rather than as a rename's "access denied", after nothing was written.
  if (files.presence(target) == Presence::folder) return std::unexpected(path_to_utf8(target) + " is a folder");
  return replace_file(target, export_temporary_path(target), format_history_csv(entries), files);
}

ExportResult export_history(const std::vector<Track>& entries, const std::filesystem::path& target) {
  return export_history(entries, target, system_file_store());
}

std::filesystem::path export_temporary_path(const std::filesystem::path& target) {
  // The whole name kept, so that it cannot meet the history's own "<name>.tmp".
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

std::string export_outcome_text(std::string_view shown, const ExportResult& result) {
  if (result) return "History exported to " + std::string(shown) + ".";
  std::string text = "Could not export the history: " + result.error();
  if (!text.ends_with('.')) text += '.';
  return text;
}

}  // namespace sonarel::history

#pragma once

// Writing the history to a CSV file of the user's choice, as the window's export command
// and the console's --export-history do it, and the sentence that reports it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

class FileStore;

// Empty on success; else why, as the failed file operation tells it.
using ExportResult = std::expected<void, std::string>;

// Writes format_history_csv(entries) to `target` the way the history file is saved: a
// temporary file beside it, flushed to the disk, then renamed over it. A failure leaves
// a file already at `target` as it was. Folders are never created: the target's folder
// must exist.
ExportResult export_history(const std::vector<Track>& entries, const std::filesystem::path& target,
                            const FileStore& files);
ExportResult export_history(const std::vector<Track>& entries, const std::filesystem::path& target);

// The temporary file of an export to `target`: its name with ".tmp" after it.
std::filesystem::path export_temporary_path(const std::filesystem::path& target);

// "History exported to <shown>." or "Could not export the history: <reason>."
std::string export_outcome_text(std::string_view shown, const ExportResult& result);

}  // namespace sonarel::history

#pragma once

// The song history: its file's location, loading it (with repair) and saving it atomically.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

class FileStore;

// What the location rules need from the process, passed in as values so tests drive them.
struct HistoryEnvironment {
  std::optional<std::string> sonarel_history;  // SONAREL_HISTORY, UTF-8
  std::optional<std::string> appdata;          // APPDATA, UTF-8
  std::string executable_path;                 // full path of the running program, UTF-8
};

class History {
 public:
  // The process's own environment and executable path (Windows).
  static History open();
  static History open(const HistoryEnvironment& environment);
  static History load(const std::filesystem::path& path);

  // Writes the whole history atomically. The error text is for diagnostics, never shown.
  std::expected<void, std::string> save();

  // The same, through a given set of file operations (tests inject failures with these).
  static History open(const HistoryEnvironment& environment, const FileStore& files);
  static History load(const std::filesystem::path& path, const FileStore& files);
  std::expected<void, std::string> save(const FileStore& files);

  std::filesystem::path path;
  std::vector<Track> entries;  // newest first

  // True while a file that could not be loaded still sits at `path` (its move aside
  // failed). `save` moves it aside first and refuses to write over it.
  bool unloaded_file_in_place = false;
};

// The location of the history file for this environment (before any copy or load).
std::filesystem::path history_location(const HistoryEnvironment& environment);

}  // namespace sonarel::history

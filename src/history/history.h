#pragma once

// The song history: its file's location, loading it (with repair) and saving it atomically.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_merge.h"
#include "history/track.h"

namespace sonarel::history {

class FileStore;

// What the location rules need from the process, passed in as values so tests drive them.
struct HistoryEnvironment {
  std::optional<std::string> sonarel_history;  // SONAREL_HISTORY, UTF-8
  std::optional<std::string> appdata;          // APPDATA, UTF-8
  std::string executable_path;                 // full path of the running program, UTF-8
  // The user's roaming application data folder as the system names it, UTF-8.
  std::optional<std::string> roaming_app_data = std::nullopt;
  // The portable edition: a "portable.txt" lies beside the executable.
  bool portable = false;
};

class History {
 public:
  // The process's own environment and executable path (Windows).
  static History open();
  static History open(const HistoryEnvironment& environment);
  static History load(const std::filesystem::path& path);

  // The songs of the history file for reading only (an export): never copies, moves or
  // writes anything. A file that is there but cannot be read, or is damaged, is an error
  // given as a phrase for the user; a missing file is an empty history.
  static std::expected<std::vector<Track>, std::string> read_only();
  static std::expected<std::vector<Track>, std::string> read_only(const HistoryEnvironment& environment,
                                                                  const FileStore& files);

  // Writes the history atomically, merged with what other sonarels wrote to the file since
  // this one last read it (under a lock on the file's ".lock" companion); afterwards
  // `entries` is what was written. Deletions by others are taken only from a file that was
  // read and parsed: a missing or damaged file never drops a song this history holds. A
  // file that is there but cannot be read fails the save and is left as it is. The error
  // text is for diagnostics, never shown.
  std::expected<void, std::string> save();

  // Takes in what other sonarels wrote to the file since this one last read it, without
  // writing. Returns whether `entries` changed. A file that cannot be read now changes nothing.
  bool refresh();

  // The same, through a given set of file operations (tests inject failures with these).
  static History open(const HistoryEnvironment& environment, const FileStore& files);
  static History load(const std::filesystem::path& path, const FileStore& files);
  std::expected<void, std::string> save(const FileStore& files);
  bool refresh(const FileStore& files);

  // What the user must hear once, as finished sentences (a damaged file set aside and where
  // it went, a file that could not be read), oldest first; taking them empties the list.
  std::vector<std::string> take_notices();

  std::filesystem::path path;
  std::vector<Track> entries;  // newest first

  // Every entry this history has read from or written to its file.
  SeenTracks seen = {};

  std::vector<std::string> notices = {};
};

// How long a save waits for another sonarel that is saving the same file.
inline constexpr std::chrono::milliseconds kSaveLockWait{5000};

// The pauses before reading a file again that could not be opened (another program holding
// it for a moment, a network folder waking up).
inline constexpr std::chrono::milliseconds kReadRetryPauses[] = {std::chrono::milliseconds(100),
                                                                 std::chrono::milliseconds(200),
                                                                 std::chrono::milliseconds(400)};

// The environment of this process: its variables, its executable and whether it is the
// portable edition.
HistoryEnvironment process_history_environment();

// Whether the portable edition's marker lies beside the executable.
bool portable_marker_beside(const std::string& executable_path, const FileStore& files);

// The location of the history file for this environment (before any copy or load):
// SONAREL_HISTORY; else beside the executable for the portable edition; else the
// "sonarel" folder of the roaming application data (APPDATA when the system does not say).
std::filesystem::path history_location(const HistoryEnvironment& environment);

}  // namespace sonarel::history

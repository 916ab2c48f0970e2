#include "history/history.h"

#include "history/file_names.h"
#include "history/file_store.h"
#include "history/history_format.h"
#include "history/replace_file.h"

namespace sonarel::history {
namespace {

constexpr std::string_view kFileName = "sonarel-history.json";

bool is_set(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

// Moves a file that could not be loaded out of the way, keeping its bytes for the user.
bool move_aside(const std::filesystem::path& path, const FileStore& files) {
  return files.rename_replacing(path, with_extension(path, "broken.json")).has_value();
}

// The folder of the executable; empty when its path is unknown or has no folder.
std::filesystem::path executable_folder(const std::string& executable_path) {
  if (executable_path.empty()) return {};
  return path_from_utf8(executable_path).parent_path();
}

std::filesystem::path beside_executable(const std::string& executable_path) {
  const std::filesystem::path folder = executable_folder(executable_path);
  if (folder.empty()) return std::filesystem::path(kFileName);
  return folder / std::filesystem::path(kFileName);
}

bool taken(const std::filesystem::path& path, const FileStore& files) {
  const Presence here = files.presence(path);
  return here == Presence::present || here == Presence::folder;
}

// What the file holds now, for a save to merge with. A missing file holds nothing; a
// damaged one (no sonarel writes one: its saves are atomic) is moved aside with its bytes
// kept, as at loading. A file that is there but cannot be read fails the save, since
// writing over it could drop songs that another sonarel added.
std::expected<std::vector<Track>, std::string> read_for_merge(const std::filesystem::path& path,
                                                              const FileStore& files) {
  auto bytes = files.read_all(path);
  if (!bytes) {
    if (bytes.error().missing) return std::vector<Track>{};
    return std::unexpected(bytes.error().message);
  }
  auto records = parse_history(*bytes);
  if (records) return std::move(*records);
  if (!move_aside(path, files) && files.presence(path) != Presence::absent) {
    return std::unexpected("the damaged file at " + path_to_utf8(path) + " could not be moved aside");
  }
  return std::vector<Track>{};
}

}  // namespace

std::filesystem::path history_location(const HistoryEnvironment& environment) {
  if (is_set(environment.sonarel_history)) return path_from_utf8(*environment.sonarel_history);
  if (!environment.portable) {
    if (is_set(environment.roaming_app_data)) {
      return path_from_utf8(*environment.roaming_app_data) / "sonarel" / std::filesystem::path(kFileName);
    }
    if (is_set(environment.appdata)) {
      return path_from_utf8(*environment.appdata) / "sonarel" / std::filesystem::path(kFileName);
    }
  }
  return beside_executable(environment.executable_path);
}

bool portable_marker_beside(const std::string& executable_path, const FileStore& files) {
  const std::filesystem::path folder = executable_folder(executable_path);
  return !folder.empty() && files.presence(folder / "portable.txt") == Presence::present;
}

History History::open(const HistoryEnvironment& environment, const FileStore& files) {
  const std::filesystem::path path = history_location(environment);
  // One-time copy from where an earlier version kept the file; that file stays.
  if (!is_set(environment.sonarel_history) && !taken(path, files)) {
    std::vector<std::filesystem::path> earlier;
    // Before the portable marker, every copy kept its history beside the program.
    if (const auto beside = beside_executable(environment.executable_path); beside != path) earlier.push_back(beside);
    if (is_set(environment.appdata)) {
      earlier.push_back(path_from_utf8(*environment.appdata) / "sonarel" / "history.json");
    }
    for (const std::filesystem::path& older : earlier) {
      if (files.presence(older) != Presence::present) continue;
      // A failed copy only means an empty history.
      if (const auto folder = path.parent_path(); !folder.empty() && !files.create_folders(folder)) break;
      (void)files.copy_to_new(older, path);
      break;
    }
  }
  return load(path, files);
}

History History::load(const std::filesystem::path& path, const FileStore& files) {
  History history;
  history.path = path;
  auto bytes = files.read_all(path);
  if (!bytes) {
    // A folder at the path is the user's: it is never moved, and saving fails.
    if (bytes.error().missing || files.presence(path) == Presence::folder) return history;
    // A file that is there but cannot be read now (locked, access denied, a network folder
    // away) is set aside like a damaged one, so that no save can write over it.
    history.unloaded_file_in_place = !move_aside(path, files);
    return history;
  }
  auto records = parse_history(*bytes);
  if (!records) {
    history.unloaded_file_in_place = !move_aside(path, files);
    return history;
  }
  history.entries = std::move(*records);
  remember(history.seen, history.entries);
  return history;
}

std::expected<void, std::string> History::save(const FileStore& files) {
  // Nothing is written, moved or created while a folder holds the history's name.
  if (files.presence(path) == Presence::folder) return std::unexpected(path_to_utf8(path) + " is a folder");
  if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
    if (auto created = files.create_folders(folder); !created) return created;
  }
  auto lock = files.lock_exclusive(with_extension(path, "lock"), kSaveLockWait);
  if (!lock) return std::unexpected(lock.error());
  if (unloaded_file_in_place) {
    if (!move_aside(path, files) && files.presence(path) != Presence::absent) {
      return std::unexpected("the file that could not be loaded is still at " + path_to_utf8(path) +
                             " and could not be moved aside");
    }
    unloaded_file_in_place = false;
  }
  auto in_file = read_for_merge(path, files);
  if (!in_file) return std::unexpected(in_file.error());
  std::vector<Track> merged = merge_histories(entries, *in_file, seen);
  if (auto written = replace_file(path, with_extension(path, "tmp"), format_history(merged), files); !written) {
    return written;
  }
  remember(seen, *in_file);
  remember(seen, merged);
  entries = std::move(merged);
  return {};
}

bool History::refresh(const FileStore& files) {
  if (unloaded_file_in_place) return false;
  auto bytes = files.read_all(path);
  if (!bytes) return false;
  auto in_file = parse_history(*bytes);
  if (!in_file) return false;
  std::vector<Track> merged = merge_histories(entries, *in_file, seen);
  remember(seen, *in_file);
  if (merged == entries) return false;
  entries = std::move(merged);
  return true;
}

History History::open(const HistoryEnvironment& environment) { return open(environment, system_file_store()); }

History History::load(const std::filesystem::path& path) { return load(path, system_file_store()); }

std::expected<void, std::string> History::save() { return save(system_file_store()); }

bool History::refresh() { return refresh(system_file_store()); }

}  // namespace sonarel::history

#include "history/history.h"

#include <memory>
#include <utility>

#include "history/damaged_file.h"
#include "history/file_names.h"
#include "history/file_store.h"
#include "history/history_format.h"
#include "history/replace_file.h"
#include "history/timestamp.h"

namespace sonarel::history {
namespace {

constexpr std::string_view kFileName = "sonarel-history.json";

bool is_set(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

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

// Where earlier versions kept the file, in the order they are looked at.
std::vector<std::filesystem::path> earlier_locations(const HistoryEnvironment& environment,
                                                     const std::filesystem::path& path) {
  std::vector<std::filesystem::path> earlier;
  // Before the portable marker, every copy kept its history beside the program.
  if (const auto beside = beside_executable(environment.executable_path); beside != path) earlier.push_back(beside);
  if (is_set(environment.appdata)) earlier.push_back(path_from_utf8(*environment.appdata) / "sonarel" / "history.json");
  return earlier;
}

// The earlier file to take the history from, when there is none at `path` yet.
std::optional<std::filesystem::path> earlier_file(const HistoryEnvironment& environment,
                                                  const std::filesystem::path& path, const FileStore& files) {
  if (is_set(environment.sonarel_history) || taken(path, files)) return std::nullopt;
  for (const std::filesystem::path& older : earlier_locations(environment, path)) {
    if (files.presence(older) == Presence::present) return older;
  }
  return std::nullopt;
}

std::filesystem::path lock_path_of(const std::filesystem::path& path) { return with_extension(path, "lock"); }

// The lock for a reader of an existing file, when it can be had. A reader goes on without
// it (a read-only folder, another sonarel holding it too long): the file is only ever
// replaced whole, so a read sees one complete version. Nothing is created for a file
// that is not there.
std::unique_ptr<HeldLock> reader_lock(const std::filesystem::path& path, const FileStore& files) {
  if (files.presence(path) != Presence::present) return nullptr;
  auto lock = files.lock_exclusive(lock_path_of(path), kSaveLockWait);
  if (!lock) return nullptr;
  return std::move(*lock);
}

enum class FileState { missing, unreadable, damaged, parsed };

struct FileContent {
  FileState state = FileState::missing;
  std::vector<Track> tracks;
  std::string reason;  // why it could not be read
};

// The file as it is now. One that is there but cannot be opened is tried again after short
// pauses (another program holding it for a moment, a network folder waking up); a folder
// at the path is not.
FileContent read_history_file(const std::filesystem::path& path, const FileStore& files, bool retry) {
  auto bytes = files.read_all(path);
  if (retry) {
    for (const auto pause : kReadRetryPauses) {
      if (bytes || bytes.error().missing || files.presence(path) == Presence::folder) break;
      files.pause(pause);
      bytes = files.read_all(path);
    }
  }
  if (!bytes) {
    if (bytes.error().missing) return {};
    return {FileState::unreadable, {}, bytes.error().message};
  }
  auto records = parse_history(*bytes);
  if (!records) return {FileState::damaged, {}, {}};
  return {FileState::parsed, std::move(*records), {}};
}

// Loads the file into a new history. Only a reader holding the lock sets a damaged file
// aside; without the lock it stays for the next save, which takes the lock.
History load_with(const std::filesystem::path& path, const FileStore& files, bool locked) {
  History history;
  history.path = path;
  FileContent content = read_history_file(path, files, true);
  switch (content.state) {
    case FileState::missing:
      break;
    case FileState::unreadable:
      // Left where it is, untouched: the next save reads it again and fails rather than
      // write over songs it could not see.
      history.notices.push_back(unreadable_notice(content.reason));
      break;
    case FileState::damaged:
      if (locked) {
        if (auto kept = set_aside_damaged(path, local_timestamp(), files); kept) {
          history.notices.push_back(set_aside_notice(*kept));
        }
      } else {
        // Left for the next save, which sets it aside under the lock and says so; until
        // then the list is empty, and the user hears why.
        history.notices.push_back(unreadable_notice("it is damaged"));
      }
      break;
    case FileState::parsed:
      history.entries = std::move(content.tracks);
      remember(history.seen, history.entries);
      break;
  }
  return history;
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
  // One-time copy from where an earlier version kept the file; that file stays. A failed
  // copy only means an empty history.
  if (const auto older = earlier_file(environment, path, files); older) {
    if (const auto folder = path.parent_path(); folder.empty() || files.create_folders(folder)) {
      if (auto lock = files.lock_exclusive(lock_path_of(path), kSaveLockWait); lock) {
        // Another sonarel may have made the file meanwhile: it is never replaced.
        if (!taken(path, files)) (void)files.copy_to_new(*older, path);
        return load_with(path, files, true);
      }
    }
  }
  return load(path, files);
}

History History::load(const std::filesystem::path& path, const FileStore& files) {
  const std::unique_ptr<HeldLock> lock = reader_lock(path, files);
  return load_with(path, files, lock != nullptr);
}

std::expected<std::vector<Track>, std::string> History::read_only(const HistoryEnvironment& environment,
                                                                  const FileStore& files) {
  const std::filesystem::path location = history_location(environment);
  // Where the window would copy from, read in place: nothing is written.
  const std::filesystem::path path = earlier_file(environment, location, files).value_or(location);
  const std::unique_ptr<HeldLock> lock = reader_lock(path, files);
  FileContent content = read_history_file(path, files, true);
  switch (content.state) {
    case FileState::missing:
      return std::vector<Track>{};
    case FileState::unreadable:
      return std::unexpected("the history file could not be read: " + content.reason);
    case FileState::damaged:
      return std::unexpected("the history file " + path_to_utf8(path) + " is damaged");
    case FileState::parsed:
      break;
  }
  return std::move(content.tracks);
}

std::expected<void, std::string> History::save(const FileStore& files) {
  // Nothing is written, moved or created while a folder holds the history's name.
  if (files.presence(path) == Presence::folder) return std::unexpected(path_to_utf8(path) + " is a folder");
  if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
    if (auto created = files.create_folders(folder); !created) return created;
  }
  auto lock = files.lock_exclusive(lock_path_of(path), kSaveLockWait);
  if (!lock) return std::unexpected(lock.error());
  FileContent in_file = read_history_file(path, files, true);
  std::vector<Track> merged;
  switch (in_file.state) {
    case FileState::unreadable:
      // Writing over it could drop songs that another sonarel added.
      return std::unexpected(in_file.reason);
    case FileState::damaged:
      // No sonarel writes a damaged file (its saves are atomic): its bytes are kept.
      if (auto kept = set_aside_damaged(path, local_timestamp(), files); kept) {
        notices.push_back(set_aside_notice(*kept));
      } else if (files.presence(path) != Presence::absent) {
        return std::unexpected("the damaged file at " + path_to_utf8(path) + " could not be kept aside: " + kept.error());
      }
      [[fallthrough]];
    case FileState::missing:
      // What happened to the file is unknown, not a deletion: every song held is written.
      merged = entries;
      break;
    case FileState::parsed:
      merged = merge_histories(entries, in_file.tracks, seen);
      break;
  }
  if (auto written = replace_file(path, with_extension(path, "tmp"), format_history(merged), files); !written) {
    return written;
  }
  remember(seen, in_file.tracks);
  remember(seen, merged);
  entries = std::move(merged);
  return {};
}

bool History::refresh(const FileStore& files) {
  const std::unique_ptr<HeldLock> lock = reader_lock(path, files);
  FileContent in_file = read_history_file(path, files, false);
  if (in_file.state != FileState::parsed) return false;
  std::vector<Track> merged = merge_histories(entries, in_file.tracks, seen);
  remember(seen, in_file.tracks);
  if (merged == entries) return false;
  entries = std::move(merged);
  return true;
}

std::vector<std::string> History::take_notices() {
  std::vector<std::string> taken_notices = std::move(notices);
  notices.clear();
  return taken_notices;
}

History History::open() { return open(process_history_environment()); }

History History::open(const HistoryEnvironment& environment) { return open(environment, system_file_store()); }

History History::load(const std::filesystem::path& path) { return load(path, system_file_store()); }

std::expected<std::vector<Track>, std::string> History::read_only() { return read_only(process_history_environment(), system_file_store()); }

std::expected<void, std::string> History::save() { return save(system_file_store()); }

bool History::refresh() { return refresh(system_file_store()); }

}  // namespace sonarel::history

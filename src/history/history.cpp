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

}  // namespace

std::filesystem::path history_location(const HistoryEnvironment& environment) {
  if (is_set(environment.sonarel_history)) return path_from_utf8(*environment.sonarel_history);
  const std::filesystem::path folder = path_from_utf8(environment.executable_path).parent_path();
  if (environment.executable_path.empty() || folder.empty()) return std::filesystem::path(kFileName);
  return folder / std::filesystem::path(kFileName);
}

History History::open(const HistoryEnvironment& environment, const FileStore& files) {
  const std::filesystem::path path = history_location(environment);
  // One-time copy from where older versions kept the file; the older file stays.
  const auto taken = [&] {
    const Presence here = files.presence(path);
    return here == Presence::present || here == Presence::folder;
  };
  if (!is_set(environment.sonarel_history) && is_set(environment.appdata) && !taken()) {
    const std::filesystem::path older = path_from_utf8(*environment.appdata) / "sonarel" / "history.json";
    if (files.presence(older) == Presence::present) {
      (void)files.copy_to_new(older, path);  // a failed copy only means an empty history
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
  return history;
}

std::expected<void, std::string> History::save(const FileStore& files) {
  // Nothing is written, moved or created while a folder holds the history's name.
  if (files.presence(path) == Presence::folder) return std::unexpected(path_to_utf8(path) + " is a folder");
  if (unloaded_file_in_place) {
    if (!move_aside(path, files) && files.presence(path) != Presence::absent) {
      return std::unexpected("the file that could not be loaded is still at " + path_to_utf8(path) +
                             " and could not be moved aside");
    }
    unloaded_file_in_place = false;
  }
  if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
    if (auto created = files.create_folders(folder); !created) return created;
  }
  return replace_file(path, with_extension(path, "tmp"), format_history(entries), files);
}

History History::open(const HistoryEnvironment& environment) { return open(environment, system_file_store()); }

History History::load(const std::filesystem::path& path) { return load(path, system_file_store()); }

std::expected<void, std::string> History::save() { return save(system_file_store()); }

}  // namespace sonarel::history

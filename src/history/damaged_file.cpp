/*
 * Gives a damaged history file a new name in its own folder and words the notices for the user.
 * set_aside_damaged takes one candidate after another from damaged_file_name and renames the file
 * to the first that is absent. The file's bytes are not read or rewritten here.
 */
#include "history/damaged_file.h"

#include "history/file_names.h"
#include "history/file_store.h"

namespace sonarel::history {
namespace {

constexpr int kNameTries = 100;

// "2026-12-14T10:15:30" -> "20261214-101530"; anything else is kept as digits alone.
std::string compact_time(std::string_view local_time) {
  std::string out;
  for (const char c : local_time) {
    if (c >= '0' && c <= '9') {
      out.push_back(c);
    } else if (c == 'T') {
      out.push_back('-');
    }
  }
  return out;
}

}  // namespace

std::filesystem::path damaged_file_name(const std::filesystem::path& path, std::string_view local_time, int attempt) {
  std::string extension = "broken-" + compact_time(local_time);
  if (attempt > 1) extension += "-" + std::to_string(attempt);
  extension += ".json";
  return with_extension(path, extension);
}

std::expected<std::filesystem::path, std::string> set_aside_damaged(const std::filesystem::path& path,
                                                                    std::string_view local_time,
                                                                    const FileStore& files) {
  for (int attempt = 1; attempt <= kNameTries; ++attempt) {
    const std::filesystem::path target = damaged_file_name(path, local_time, attempt);
    // The rename below replaces whatever holds the target name, so only a name known to be absent
    // will do; unknown counts as taken.
    if (files.presence(target) != Presence::absent) continue;
    auto moved = files.rename_replacing(path, target);
    // A failed rename ends the search; further names are tried only when one is taken.
    if (!moved) return std::unexpected(moved.error());
    return target;
  }
  return std::unexpected("no free name to keep the damaged file " + path_to_utf8(path) + " under");
}

std::string set_aside_notice(const std::filesystem::path& kept_as) {
  return "The history file was damaged; it was kept as " + path_to_utf8(kept_as) + ".";
}

std::string unreadable_notice(std::string_view reason) {
  // Full stops and spaces ending the reason are cut, so "Access denied. " does not leave a doubled
  // stop before the next sentence.
  std::string text = "The history file could not be read: " + std::string(reason);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text + ". New songs are kept and added to it later.";
}

}  // namespace sonarel::history

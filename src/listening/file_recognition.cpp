/*
 * Recognises a song in a file by decoding a few short windows and sending them one at a time until
 * one is found. The window list is fixed before decoding starts, and the attempts' bookkeeping
 * decides what a run without a song reports. Windows that give no samples never reach the service.
 */
#include "listening/file_recognition.h"

#include "listening/attempts.h"

#include <algorithm>
#include <utility>

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

constexpr char kNoSound[] = "it holds no sound";

FileRunResult unreadable(std::string_view path, const std::string& reason) {
  return {Failed{"Could not read " + file_display_name(path) + ": " + reason + "."}, false};
}

}  // namespace

std::vector<FileWindow> file_windows(std::optional<double> duration_seconds, bool can_seek) {
  // The negated comparison also sends a NaN length to the single window. Past this line the length
  // exceeds one window, which keeps the upper bound of the clamp below above zero.
  if (!can_seek || !duration_seconds || !(*duration_seconds > kFileWindowSeconds)) return {{0.0, kFileWindowSeconds}};
  const double duration = *duration_seconds;
  std::vector<FileWindow> windows;
  const auto add = [&](double start) {
    start = std::clamp(start, 0.0, duration - kFileWindowSeconds);
    const FileWindow window{start, kFileWindowSeconds};
    if (std::ranges::find(windows, window) == windows.end()) windows.push_back(window);
  };
  // For 180 s the starts are 54, 114 and 0. For 15 s they are -1, clamped to 0, then 4, clamped to
  // 3, and the last 0 is dropped as a duplicate.
  add(duration / 3 - kFileWindowSeconds / 2);
  add(duration * 2 / 3 - kFileWindowSeconds / 2);
  add(0.0);
  return windows;
}

std::string file_display_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  // A path that ends in a separator is kept whole, since cutting there would leave an empty name.
  if (slash != std::string_view::npos && slash + 1 < path.size()) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string recognising_text(std::string_view path) { return "Recognising " + file_display_name(path) + "\u2026"; }

std::string still_recognising_text(std::string_view path) {
  return "Still recognising " + file_display_name(path) + "\u2026";
}

std::string no_song_in_file_text(std::string_view path) { return "No song found in " + file_display_name(path) + "."; }

FileRunResult recognise_file(const std::string& path, const std::atomic<bool>& stop_flag,
                             const std::function<void()>& progress, const FileEnvironment& environment) {
  // A stopped run keeps `read` true, so it does not count as an unreadable file.
  if (stop_flag.load()) return {NoMatch{}};
  auto sound = environment.open(path);
  if (!sound) return unreadable(path, sound.error());

  const std::vector<FileWindow> windows = file_windows((*sound)->duration_seconds(), (*sound)->can_seek());
  Attempts attempts;
  std::optional<std::string> first_read_error;
  bool any_sound = false;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (stop_flag.load()) return {NoMatch{}};
    auto samples = (*sound)->samples(windows[i].start, windows[i].length);
    // A part that fails (a damaged stretch, a seek the file refuses) or has no sound (a
    // length the file claims but does not hold) is passed over: another part may be fine.
    if (!samples) {
      // Only the first reason is kept, and it is used only if no window gives any sound.
      if (!first_read_error) first_read_error = std::move(samples.error());
      continue;
    }
    if (samples->empty()) continue;
    any_sound = true;

    RecognitionOutcome outcome = environment.recognize(*samples);
    const AnswerKind answer = attempts.note(outcome);
    // Checked again because the request may have taken a while: a stop during it discards even a
    // found song.
    if (stop_flag.load()) return {NoMatch{}};
    if (answer == AnswerKind::found) return {std::move(outcome)};
    if (i + 1 < windows.size()) progress();
  }
  // Reached without sound when each window failed or was empty; a read error takes precedence over
  // the plain no-sound reason.
  if (!any_sound) return unreadable(path, first_read_error.value_or(kNoSound));
  return {attempts.without_song()};
}

}  // namespace sonarel::listening

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/sound_source.h"
#include "history/track.h"
#include "listening/file_recognition.h"
#include "listening/recognition_loop.h"

namespace sonarel::console {

using listening::FileEnvironment;
using listening::LoopEnvironment;


using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;
using LineWriter = std::function<void(std::string_view line)>;

// The console mode's one-shot run: a stop flag that is never set, one progress line per
// unsuccessful attempt, a line for what the user must hear (the chosen device that is not
// connected) and the final outcome line, each with the time elapsed since the start.
// Returns the exit status, always 0.
int run_console_once(audio::SoundSource source, const LoopEnvironment& environment, const MonotonicNow& now,
                     const LineWriter& write_line);

// The console mode's file runs: each file in turn, its progress lines, then its final
// line prefixed by its path and a tab. Exit status 0 when every file could be read, 1
// when any could not.
int run_console_files(std::span<const std::string> paths, const FileEnvironment& environment, const MonotonicNow& now,
                      const LineWriter& write_line);

// The console's keep-listening run: one line per newly logged song, the local time
// "HH:MM:SS" (`clock_text`), a tab and its found line, each song handed to `log_song` (the
// history) as it comes. A notice (the service asking to wait) is a line of the same form.
// Ends when `stop_flag` is set, after `minutes` (none: only when stopped), or when the
// device is refused for good (Windows' privacy settings), whose outcome line then ends the
// output. Returns the exit status: 0, or 1 after such a failure.
struct ConsoleKeepListening {
  audio::SoundSource source = audio::SoundSource::microphone;
  std::optional<double> minutes;
  std::function<std::string()> clock_text;
  std::function<void(const history::Track&)> log_song;
  std::function<double()> jitter;
};
int run_console_keep_listening(const ConsoleKeepListening& run, const std::atomic<bool>& stop_flag,
                               const LoopEnvironment& environment, const MonotonicNow& now,
                               const LineWriter& write_line);

}  // namespace sonarel::console

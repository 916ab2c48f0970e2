/*
 * Runs the listening code for a console: each function hands it callbacks that turn events into
 * text lines, then turns the result into an exit status. The clocks and the writer are passed in,
 * so nothing here reads the time or prints by itself. The callbacks capture locals by reference,
 * so they must not be called after the run function returns.
 */
#include "console/console_mode.h"

#include <atomic>

#include "console/console_format.h"
#include "listening/keep_listening.h"

namespace sonarel::console {

using listening::FileRunResult;
using listening::KeepListeningEvents;
using listening::keep_listening;
using listening::kStillListening;
using listening::recognise_file;
using listening::recognition_loop;
using listening::still_recognising_text;

int run_console_once(audio::SoundSource source, const LoopEnvironment& environment, const MonotonicNow& now,
                     const LineWriter& write_line) {
  const std::atomic<bool> never_stopped{false};
  const auto start = now();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start); };

  const auto outcome = recognition_loop(
      source, never_stopped, [&] { write_line(console_line(elapsed(), kStillListening)); }, environment,
      [&](const std::string& text) { write_line(console_line(elapsed(), text)); });
  write_line(console_line(elapsed(), outcome_text(outcome)));
  return 0;
}

int run_console_keep_listening(const ConsoleKeepListening& run, const std::atomic<bool>& stop_flag,
                               const LoopEnvironment& environment, const MonotonicNow& now,
                               const LineWriter& write_line) {
  const auto start = now();
  const auto line = [&](std::string_view text) { write_line(run.clock_text() + "\t" + std::string(text) + "\n"); };
  KeepListeningEvents events;
  events.logged = [&](const history::Track& track) {
    // Wrapped in Found so that outcome_text gives the song its found line, written before
    // log_song, which may be empty, is called.
    line(outcome_text(recognition::Found{track}));
    if (run.log_song) run.log_song(track);
  };
  events.notice = [&](const std::string& text) { line(text); };
  // Minutes become fractional seconds: 1.5 gives a limit of 90 s. Zero or less makes keep_going
  // false from its first call.
  const auto limit = run.minutes ? std::optional<std::chrono::duration<double>>(*run.minutes * 60.0) : std::nullopt;
  const auto keep_going = [&] { return !limit || now() - start < *limit; };

  const auto outcome = keep_listening(run.source, stop_flag, keep_going, events, environment, run.jitter);
  // Only Failed goes on to the closing line and status 1; any other outcome ends quietly with 0.
  if (!std::holds_alternative<recognition::Failed>(outcome)) return 0;
  // A device that Windows refuses: waiting cannot help, and a script must see it.
  line(outcome_text(outcome));
  return 1;
}

int run_console_files(std::span<const std::string> paths, const FileEnvironment& environment, const MonotonicNow& now,
                      const LineWriter& write_line) {
  const std::atomic<bool> never_stopped{false};
  // Taken once for all files, so the times on a later file's lines include the files before it.
  const auto start = now();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start); };

  int status = 0;
  for (const std::string& path : paths) {
    const FileRunResult result = recognise_file(
        path, never_stopped, [&] { write_line(console_line(elapsed(), still_recognising_text(path))); },
        environment);
    // One unreadable file fixes the status at 1, yet the later files are still run.
    if (!result.read) status = 1;
    write_line(path + "\t" + console_line(elapsed(), outcome_text(result.outcome)));
  }
  return status;
}

}  // namespace sonarel::console

/*
 * Runs recognitions to their end and hands their progress and results to the line writer, each
 * line stamped with the time since the run began. The stop flags here are local and stay false, so
 * a run ends only by its own result.
 */
#include "listening/console_mode.h"

#include <atomic>

#include "listening/console_format.h"

namespace sonarel::listening {

int run_console_once(audio::SoundSource source, const LoopEnvironment& environment, const MonotonicNow& now,
                     const LineWriter& write_line) {
  const std::atomic<bool> never_stopped{false};
  const auto start = now();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start); };

  const auto outcome = recognition_loop(
      source, never_stopped, [&] { write_line(console_line(elapsed(), kStillListening)); }, environment);
  write_line(console_line(elapsed(), outcome_text(outcome)));
  return 0;
}

int run_console_files(std::span<const std::string> paths, const FileEnvironment& environment, const MonotonicNow& now,
                      const LineWriter& write_line) {
  const std::atomic<bool> never_stopped{false};
  // One start serves the whole list, so a later file's times include the files before it.
  const auto start = now();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start); };

  int status = 0;
  for (const std::string& path : paths) {
    const FileRunResult result = recognise_file(
        path, never_stopped, [&] { write_line(console_line(elapsed(), still_recognising_text(path))); },
        environment);
    // One unreadable file settles the status, yet the remaining files are still tried. A file that
    // was read but gave no song or a failed request leaves it unchanged.
    if (!result.read) status = 1;
    write_line(path + "\t" + console_line(elapsed(), outcome_text(result.outcome)));
  }
  return status;
}

}  // namespace sonarel::listening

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

}  // namespace sonarel::listening

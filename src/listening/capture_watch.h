#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "listening/recognition_loop.h"

namespace sonarel::listening {

// How long the recording may stand still, by the wall clock, while sound is expected,
// before its capture counts as stuck.
inline constexpr std::chrono::seconds kStuckAfter{5};
// Checks this far apart (twenty poll intervals) mean the process did not run in between:
// the system slept without the program hearing of it, or the process was frozen. The
// capture could not record then either, so the wait starts again.
inline constexpr std::chrono::seconds kUntoldPause{2};

// Watches a run's capture from the outside: a recording that stops advancing (a driver
// call that never returns), and the system's sleep and resume.
class CaptureWatch {
 public:
  enum class Verdict {
    fine,
    stuck,    // nothing recorded for kStuckAfter: the capture thread is to be left behind
    resumed,  // the system woke from sleep, or the user chose another device: the capture
              // is to be opened again
  };

  // Watches a run over `source`: only a new choice of its own kind of device moves it.
  CaptureWatch(const LoopEnvironment& environment, audio::SoundSource source);
  Verdict check(const LoopRecorder& recorder);
  // A new recorder: its count starts again.
  void restart();

 private:
  const LoopEnvironment& environment_;
  audio::SoundSource source_;
  std::optional<std::uint64_t> last_total_;
  std::chrono::steady_clock::time_point since_{};
  std::optional<std::chrono::steady_clock::time_point> last_check_;
  std::uint64_t resumes_seen_ = 0;
  std::uint64_t device_changes_seen_ = 0;
};

}  // namespace sonarel::listening

#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "recognition/outcome.h"

namespace sonarel::listening {

// What the loop needs of a running capture (audio::Recorder in the program).
class LoopRecorder {
 public:
  virtual ~LoopRecorder() = default;
  [[nodiscard]] virtual std::optional<std::string> failure() const = 0;
  [[nodiscard]] virtual double recorded_seconds() const = 0;
  // The number of samples recorded in all (recorded_seconds at the sample rate, exactly).
  [[nodiscard]] virtual std::uint64_t recorded_samples() const {
    return static_cast<std::uint64_t>(std::llround(recorded_seconds() * 16000.0));
  }
  [[nodiscard]] virtual std::vector<std::int16_t> latest_samples(double seconds) const = 0;
  // Returns once the capture has ended.
  virtual void stop() = 0;
};

// The outside world of one run, passed in.
struct LoopEnvironment {
  // Starts recording the source; waits until it runs or fails with a failure text.
  std::function<std::expected<std::unique_ptr<LoopRecorder>, std::string>(audio::SoundSource)> start_recorder;
  std::function<recognition::RecognitionOutcome(std::span<const std::int16_t>)> recognize;
  std::function<void(std::chrono::nanoseconds)> sleep;
};

inline constexpr double kFirstAttemptAt = 4.0;
inline constexpr double kAttemptWindow = 12.0;
inline constexpr double kRetryStep = 3.0;
inline constexpr double kListeningLimit = 20.0;
inline constexpr std::chrono::nanoseconds kPollInterval{100'000'000};

// One listening run on the calling thread over the given source: attempts on the schedule
// of recorded length until a song, the last attempt, a capture failure or a stop.
// `progress` runs after each unsuccessful attempt that is not the last. The capture has
// ended when it returns.
recognition::RecognitionOutcome recognition_loop(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                                 const std::function<void()>& progress,
                                                 const LoopEnvironment& environment);

}  // namespace sonarel::listening

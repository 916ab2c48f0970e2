#pragma once

#include <algorithm>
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
#include <string_view>
#include <vector>

#include "audio/capture_failure.h"
#include "audio/recorder.h"
#include "audio/sound_source.h"
#include "recognition/outcome.h"

namespace sonarel::listening {

// What a run reports between its attempts.
inline constexpr std::string_view kStillListening = "Still listening\u2026";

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
  // Everything recorded from the sample count `from` on that is still held, the count and
  // the latest break, read together.
  [[nodiscard]] virtual audio::RecordingRead read_from(std::uint64_t from) const {
    audio::RecordingRead read;
    read.total = recorded_samples();
    const std::uint64_t wanted = read.total - std::min(from, read.total);
    read.samples = latest_samples((static_cast<double>(wanted) + 0.5) / 16000.0);
    read.first = read.total - read.samples.size();
    return read;
  }
  // What the capture has to tell the user (the device it moved to, the chosen device that
  // was missing), each once.
  virtual audio::CaptureNote take_news() { return {}; }
  // Opens the capture's device again between reads (after the system slept).
  virtual void reopen() {}
  // Returns once the capture has ended.
  virtual void stop() = 0;
  // Lets go of a capture that stopped answering, without waiting for it.
  virtual void abandon() { stop(); }
};

struct SystemSleep;
class DeviceChanges;

// The outside world of one run, passed in.
struct LoopEnvironment {
  // Starts recording the source; waits until it runs or fails, saying whether waiting can help.
  std::function<std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure>(audio::SoundSource)>
      start_recorder;
  std::function<recognition::RecognitionOutcome(std::span<const std::int16_t>)> recognize;
  std::function<void(std::chrono::nanoseconds)> sleep;
  // The wall clock. Without one a capture is never judged stuck.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The system's sleep, when the program hears of it.
  std::shared_ptr<const SystemSleep> system_sleep;
  // Counts the user's new choices of device for each source while runs go on: each opens
  // the capture of a run over that source again, and start_recorder's device takes the new
  // choice when it opens.
  std::shared_ptr<const DeviceChanges> device_changes;
};

inline constexpr double kFirstAttemptAt = 4.0;
inline constexpr double kAttemptWindow = 12.0;
inline constexpr double kRetryStep = 3.0;
inline constexpr double kListeningLimit = 20.0;
inline constexpr std::chrono::nanoseconds kPollInterval{100'000'000};

// One listening run on the calling thread over the given source: attempts on the schedule
// of recorded length until a song, the last attempt, a capture failure or a stop.
// `progress` runs after each unsuccessful attempt that is not the last; `notice` (if
// given) with a sentence the user must hear, once: the chosen device that is not
// connected, the default recorded instead. A capture that fails is opened once more, and
// the schedule starts again over it; a capture that stops answering ends the run at once.
// The capture has ended (or been let go) when it returns.
recognition::RecognitionOutcome recognition_loop(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                                 const std::function<void()>& progress,
                                                 const LoopEnvironment& environment,
                                                 const std::function<void(const std::string&)>& notice = {});

}  // namespace sonarel::listening

#include "listening/recognition_loop.h"

#include <algorithm>
#include <utility>

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

RecognitionOutcome listen(LoopRecorder& recorder, const std::atomic<bool>& stop_flag,
                          const std::function<void()>& progress, const LoopEnvironment& environment) {
  double next_attempt_at = kFirstAttemptAt;
  std::optional<std::string> last_error;
  for (;;) {
    if (stop_flag.load()) return NoMatch{};
    if (auto failure = recorder.failure()) return Failed{"Microphone stopped working: " + *failure + "."};

    const double t = recorder.recorded_seconds();
    if (next_attempt_at > t) {
      environment.sleep(kPollInterval);
      continue;
    }

    RecognitionOutcome outcome = [&] {
      const std::vector<std::int16_t> samples = recorder.latest_samples(kAttemptWindow);
      return environment.recognize(samples);
    }();
    if (auto* failed = std::get_if<Failed>(&outcome)) {
      last_error = failed->message;
    } else {
      last_error.reset();
    }

    if (stop_flag.load()) return NoMatch{};
    if (std::holds_alternative<Found>(outcome)) return outcome;
    if (t >= kListeningLimit) {
      if (last_error) return Failed{std::move(*last_error)};
      return NoMatch{};
    }
    progress();
    next_attempt_at = std::min(t + kRetryStep, kListeningLimit);
  }
}

}  // namespace

RecognitionOutcome recognition_loop(const std::atomic<bool>& stop_flag, const std::function<void()>& progress,
                                    const LoopEnvironment& environment) {
  auto started = environment.start_recorder();
  if (!started) return Failed{"Could not open the microphone: " + started.error() + "."};
  std::unique_ptr<LoopRecorder> recorder = std::move(*started);
  RecognitionOutcome result = listen(*recorder, stop_flag, progress, environment);
  recorder->stop();
  return result;
}

}  // namespace sonarel::listening

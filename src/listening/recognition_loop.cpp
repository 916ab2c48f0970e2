#include "listening/recognition_loop.h"

#include "listening/attempts.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

RecognitionOutcome listen(audio::SoundSource source, LoopRecorder& recorder, const std::atomic<bool>& stop_flag,
                          const std::function<void()>& progress, const LoopEnvironment& environment) {
  double next_attempt_at = kFirstAttemptAt;
  Attempts attempts;
  for (;;) {
    if (stop_flag.load()) return NoMatch{};
    if (auto failure = recorder.failure()) {
      return Failed{audio::failure_sentence(audio::stop_failure_text(source), *failure)};
    }

    const double t = recorder.recorded_seconds();
    if (next_attempt_at > t) {
      environment.sleep(kPollInterval);
      continue;
    }

    RecognitionOutcome outcome = [&] {
      const std::vector<std::int16_t> samples = recorder.latest_samples(kAttemptWindow);
      return environment.recognize(samples);
    }();
    const AnswerKind answer = attempts.note(outcome);

    if (stop_flag.load()) return NoMatch{};
    if (answer == AnswerKind::found) return outcome;
    if (t >= kListeningLimit) return attempts.without_song();
    progress();
    next_attempt_at = std::min(t + kRetryStep, kListeningLimit);
  }
}

}  // namespace

RecognitionOutcome recognition_loop(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                    const std::function<void()>& progress, const LoopEnvironment& environment) {
  auto started = environment.start_recorder(source);
  if (!started) return Failed{audio::failure_sentence(audio::open_failure_text(source), started.error())};
  std::unique_ptr<LoopRecorder> recorder = std::move(*started);
  RecognitionOutcome result = listen(source, *recorder, stop_flag, progress, environment);
  recorder->stop();
  return result;
}

}  // namespace sonarel::listening

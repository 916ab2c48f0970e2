#include "listening/keep_listening.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "listening/attempts.h"
#include "listening/keep_listening_policy.h"
#include "listening/service_reach.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

// Seconds that stand for exactly `samples` samples however the division rounds.
double seconds_of(std::uint64_t samples) { return (static_cast<double>(samples) + 0.5) / 16000.0; }

// Describes the steps the recording completed since the last call, oldest first.
class StepReader {
 public:
  void feed(const LoopRecorder& recorder, KeepListeningPolicy& policy) {
    const std::uint64_t total = recorder.recorded_samples();
    const std::uint64_t complete = total / kFeatureStepSamples;
    if (complete <= next_step_) return;
    const std::uint64_t from = next_step_ * kFeatureStepSamples;
    const std::vector<std::int16_t> block = recorder.latest_samples(seconds_of(total - from));
    const std::uint64_t block_start = total - block.size();
    // Sound the recording no longer holds (this reader was held up past it) was never
    // heard: it is lost, not silence.
    if (const std::uint64_t first_held = (block_start + kFeatureStepSamples - 1) / kFeatureStepSamples;
        first_held > next_step_) {
      policy.add_lost(static_cast<double>(std::min(first_held, complete) - next_step_) * kFeatureStepSeconds);
      next_step_ = std::min(first_held, complete);
    }
    for (; next_step_ < complete; ++next_step_) {
      const std::uint64_t start = next_step_ * kFeatureStepSamples;
      policy.add_step(extractor_.features(std::span(block).subspan(start - block_start, kFeatureStepSamples)));
    }
  }

 private:
  FeatureExtractor extractor_;
  std::uint64_t next_step_ = 0;
};

}  // namespace

std::string service_wait_text(double seconds) {
  const auto minutes = std::max<long long>(1, static_cast<long long>(std::ceil(seconds / 60.0)));
  return "The service asked sonarel to wait; listening continues in " + std::to_string(minutes) +
         (minutes == 1 ? " minute." : " minutes.");
}

RecognitionOutcome keep_listening(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                  const std::function<bool()>& keep_going, const KeepListeningEvents& events,
                                  const LoopEnvironment& environment, const std::function<double()>& jitter) {
  auto started = environment.start_recorder(source);
  if (!started) return Failed{audio::failure_sentence(audio::open_failure_text(source), started.error())};
  std::unique_ptr<LoopRecorder> recorder = std::move(*started);

  KeepListeningPolicy policy(jitter);
  StepReader steps;
  Attempts attempts;
  ServiceReach reach;
  RecognitionOutcome result = NoMatch{};
  for (;;) {
    if (stop_flag.load() || !keep_going()) break;
    if (auto failure = recorder->failure()) {
      result = Failed{audio::failure_sentence(audio::stop_failure_text(source), *failure)};
      break;
    }
    steps.feed(*recorder, policy);
    const auto window = policy.take_request();
    if (!window) {
      environment.sleep(kPollInterval);
      continue;
    }
    const RecognitionOutcome outcome = environment.recognize(recorder->latest_samples(*window));
    if (stop_flag.load()) {
      // A song that came while the user was stopping (Ctrl+C in the console) is still logged.
      if (const auto* found = std::get_if<Found>(&outcome);
          found && policy.log_if_new(found->track.title, found->track.artist) && events.logged) {
        events.logged(found->track);
      }
      break;
    }
    if (const auto said = reach.note(outcome); said && events.notice) events.notice(*said);
    const AnswerKind answer = attempts.note(outcome);
    std::optional<double> retry_after;
    if (const auto* failed = std::get_if<Failed>(&outcome); failed && failed->wait && failed->wait->retry_after_seconds) {
      retry_after = static_cast<double>(*failed->wait->retry_after_seconds);
    }
    if (const auto told = policy.answer(answer, retry_after); told && events.notice) {
      events.notice(service_wait_text(*told));
    }
    if (const auto* found = std::get_if<Found>(&outcome)) {
      if (policy.log_if_new(found->track.title, found->track.artist) && events.logged) events.logged(found->track);
    }
  }
  recorder->stop();
  return result;
}

}  // namespace sonarel::listening

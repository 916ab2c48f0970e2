/*
 * Runs one listening session on the calling thread. The outer function opens a capture and hands
 * it to an inner polling loop, which sends the latest sound to the recogniser as the recording
 * grows. That loop ends either with an outcome, which is returned, or with a lost capture, which
 * may be replaced once. Before returning, an opened capture is stopped, or abandoned if it no
 * longer answers.
 */
#include "listening/recognition_loop.h"

#include "listening/attempts.h"
#include "listening/capture_watch.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

// The capture ended under the run: it failed with `reason`, or stopped answering.
struct CaptureLost {
  std::string reason;
  bool stuck = false;
};

// A stop request comes back as NoMatch, so the caller treats it as an ordinary end and does not
// open the device again.
std::variant<RecognitionOutcome, CaptureLost> listen(audio::SoundSource source, LoopRecorder& recorder,
                                                     const std::atomic<bool>& stop_flag,
                                                     const std::function<void()>& progress,
                                                     const LoopEnvironment& environment) {
  double next_attempt_at = kFirstAttemptAt;
  Attempts attempts;
  CaptureWatch watch(environment, source);
  for (;;) {
    if (stop_flag.load()) return NoMatch{};
    // Checked before the watch: a reported failure still allows one reopening, while a stuck
    // verdict ends the run.
    if (auto failure = recorder.failure()) return CaptureLost{std::move(*failure)};
    switch (watch.check(recorder)) {
      case CaptureWatch::Verdict::stuck: return CaptureLost{std::string(audio::stuck_reason(source)), true};
      case CaptureWatch::Verdict::resumed: recorder.reopen(); break;
      case CaptureWatch::Verdict::fine: break;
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

    // The recognise call can take a while, so the flag is read again; a song found after a stop is
    // dropped.
    if (stop_flag.load()) return NoMatch{};
    if (answer == AnswerKind::found) return outcome;
    if (t >= kListeningLimit) return attempts.without_song();
    progress();
    // Counted from the length read before the request. With prompt answers attempts fall near 4,
    // 7, 10, 13, 16, 19 and 20 s; the cap makes the last one land on the limit instead of at 22.
    next_attempt_at = std::min(t + kRetryStep, kListeningLimit);
  }
}

}  // namespace

RecognitionOutcome recognition_loop(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                    const std::function<void()>& progress, const LoopEnvironment& environment,
                                    const std::function<void(const std::string&)>& notice) {
  auto started = environment.start_recorder(source);
  if (!started) return Failed{audio::failure_sentence(audio::open_failure_text(source), started.error().reason)};
  std::unique_ptr<LoopRecorder> recorder = std::move(*started);
  bool opened_again = false;
  bool told_missing = false;
  for (;;) {
    // Said once in a run, also when the chosen device went during it.
    if (const auto missing = recorder->take_news().missing_choice; missing && !told_missing && notice) {
      notice(audio::missing_choice_text(source, *missing));
      told_missing = true;
    }
    auto ended = listen(source, *recorder, stop_flag, progress, environment);
    if (auto* outcome = std::get_if<RecognitionOutcome>(&ended)) {
      recorder->stop();
      return std::move(*outcome);
    }
    CaptureLost& lost = std::get<CaptureLost>(ended);
    const Failed failed{audio::failure_sentence(audio::stop_failure_text(source), lost.reason)};
    if (lost.stuck) {
      // stop() waits for the capture to end, which a stuck one may never do.
      recorder->abandon();
      return failed;
    }
    recorder->stop();
    // A device that went away (unplugged, its format changed, the audio service
    // restarted) is opened once more before the run gives up.
    if (opened_again || stop_flag.load()) return failed;
    // Set before the attempt, so a second loss ends the run.
    opened_again = true;
    auto again = environment.start_recorder(source);
    if (!again && again.error().kind == audio::CaptureFailure::Kind::blocked) {
      // Windows refused it this time: that, not the loss, is what the user can change.
      return Failed{audio::failure_sentence(audio::open_failure_text(source), again.error().reason)};
    }
    if (!again) return failed;
    // The next listen() call starts with fresh attempts and waits for 4 s of new sound.
    recorder = std::move(*again);
  }
}

}  // namespace sonarel::listening

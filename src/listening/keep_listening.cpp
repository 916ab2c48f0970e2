#include "listening/keep_listening.h"

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

#include "listening/attempts.h"
#include "listening/capture_watch.h"
#include "listening/keep_listening_policy.h"
#include "listening/request_budget.h"
#include "listening/service_reach.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

namespace {

// Describes the steps the recording completed since the last call, oldest first. Sound
// that was never recorded (the device opened again) or never read (the reader fell
// behind what the recording holds) is told to the policy as lost, never as silence: one
// stretch for each gap, however many steps it covers.
class StepReader {
 public:
  void feed(const LoopRecorder& recorder, KeepListeningPolicy& policy) {
    const audio::RecordingRead read = recorder.read_from(next_step_ * kFeatureStepSamples);
    const std::uint64_t complete = read.total / kFeatureStepSamples;
    // A break (the device opened again) is passed on only once the step it lies in, or
    // the step it lies before, has been: a break at the newest sample lies in a step that
    // is not complete yet, and the next call finds it again.
    const std::uint64_t break_at = read.last_break.value_or(0);
    for (; next_step_ < complete; ++next_step_) {
      const std::uint64_t start = next_step_ * kFeatureStepSamples;
      const std::uint64_t end = start + kFeatureStepSamples;
      const bool break_here = read.last_break && read.last_break != passed_break_ && break_at < end;
      if (break_here) {
        passed_break_ = read.last_break;
        gap_open_ = true;
      }
      // A step that holds the break joins two recordings; a step no longer held was never read.
      if (start < read.first || (break_here && break_at > start)) {
        gap_open_ = true;
        gap_seconds_ += kFeatureStepSeconds;
        continue;
      }
      end_gap(policy);
      policy.add_step(extractor_.features(std::span(read.samples).subspan(start - read.first, kFeatureStepSamples)));
    }
    // The policy's clock stays with the recording's: a gap read so far is told now.
    end_gap(policy);
  }

  // A new recording: its count starts again, and nothing joins it to the old one.
  void restart(KeepListeningPolicy& policy) {
    next_step_ = 0;
    passed_break_.reset();
    gap_open_ = true;
    end_gap(policy);
  }

 private:
  void end_gap(KeepListeningPolicy& policy) {
    if (!gap_open_) return;
    policy.lose_stretch(gap_seconds_);
    gap_open_ = false;
    gap_seconds_ = 0;
  }

  FeatureExtractor extractor_;
  std::uint64_t next_step_ = 0;
  std::optional<std::uint64_t> passed_break_;
  bool gap_open_ = false;
  double gap_seconds_ = 0;
};

// The back-off between attempts to open a source that stopped: then every last one.
constexpr std::array<std::chrono::seconds, 5> kReopenDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                            std::chrono::seconds(5), std::chrono::seconds(10),
                                                            std::chrono::seconds(30)};

// Opens the source again after it stopped, with back-off, until it opens (the recorder),
// the run ends (none), or Windows refuses the device (that failure: waiting cannot help).
// `refused` hears each failure of an endpoint that is refused until sonarel restarts.
std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure> open_again(
    audio::SoundSource source, const std::atomic<bool>& stop_flag, const std::function<bool()>& keep_going,
    const LoopEnvironment& environment, const std::function<void(const audio::CaptureFailure&)>& refused) {
  for (std::size_t tries = 0;; ++tries) {
    const std::chrono::nanoseconds delay = kReopenDelays[std::min(tries, kReopenDelays.size() - 1)];
    for (std::chrono::nanoseconds waited{0}; waited < delay; waited += kPollInterval) {
      if (stop_flag.load() || !keep_going()) return nullptr;
      environment.sleep(kPollInterval);
    }
    if (stop_flag.load() || !keep_going()) return nullptr;
    auto started = environment.start_recorder(source);
    if (started) return std::move(*started);
    if (started.error().kind == audio::CaptureFailure::Kind::blocked) return std::unexpected(std::move(started.error()));
    if (started.error().kind == audio::CaptureFailure::Kind::unanswered) refused(started.error());
  }
}

}  // namespace

std::string service_wait_text(double seconds) {
  // A wait no longer than the gap kept between any two requests changes nothing the user
  // would notice: no time is named that the next request would not keep.
  if (seconds <= RequestBudget::kMinRequestGap) return "The service asked sonarel to wait a moment; listening continues.";
  const auto minutes = std::max<long long>(1, static_cast<long long>(std::ceil(seconds / 60.0)));
  return "The service asked sonarel to wait; listening continues in " + std::to_string(minutes) +
         (minutes == 1 ? " minute." : " minutes.");
}

RecognitionOutcome keep_listening(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                  const std::function<bool()>& keep_going, const KeepListeningEvents& events,
                                  const LoopEnvironment& environment, const std::function<double()>& jitter) {
  KeepListeningPolicy policy(jitter);
  StepReader steps;
  Attempts attempts;
  ServiceReach reach;
  CaptureWatch watch(environment, source);
  const auto notice = [&](std::string_view text) {
    if (events.notice) events.notice(std::string(text));
  };
  std::unique_ptr<LoopRecorder> recorder;
  // Set when Windows refuses the device: the run ends with it.
  std::optional<audio::CaptureFailure> blocked;
  const auto ended = [&]() -> RecognitionOutcome {
    if (blocked) return Failed{audio::failure_sentence(audio::open_failure_text(source), blocked->reason)};
    return NoMatch{};
  };
  // Waits for a source that cannot be opened, saying `waiting` once, the reason of an
  // endpoint refused until sonarel restarts once (unless `waiting` said it), and once when
  // it records again; false when the run ended first, or Windows refused the device (then
  // `blocked`).
  const auto wait_for_source = [&](std::string_view waiting, bool told_refusal) {
    notice(waiting);
    auto again = open_again(source, stop_flag, keep_going, environment, [&](const audio::CaptureFailure& refused) {
      if (told_refusal) return;
      told_refusal = true;
      notice(audio::failure_sentence(audio::open_failure_text(source), refused.reason));
    });
    if (!again) {
      blocked = std::move(again.error());
      return false;
    }
    recorder = std::move(*again);
    if (!recorder) return false;
    // The chosen device gone for good: the default is recorded, and that is what is said.
    if (const auto missing = recorder->take_news().missing_choice) {
      notice(audio::missing_choice_text(source, *missing));
    } else {
      notice(audio::kListeningAgainText);
    }
    return true;
  };
  // A source not there yet at the start (a device that comes after sign-in, a sound
  // service still starting) is waited for as one lost while running, its reason said: it
  // never worked. One that Windows refuses ends the run at once.
  if (auto started = environment.start_recorder(source)) {
    recorder = std::move(*started);
  } else if (started.error().kind == audio::CaptureFailure::Kind::blocked) {
    blocked = std::move(started.error());
    return ended();
  } else if (!wait_for_source(audio::waiting_after_failure_text(source, started.error().reason),
                              started.error().kind == audio::CaptureFailure::Kind::unanswered)) {
    return ended();
  }
  for (;;) {
    if (stop_flag.load() || !keep_going()) break;
    const CaptureWatch::Verdict verdict = watch.check(*recorder);
    if (recorder->failure() || verdict == CaptureWatch::Verdict::stuck) {
      // Everything of the old capture goes; one that stopped answering is left behind.
      if (verdict == CaptureWatch::Verdict::stuck) {
        recorder->abandon();
      } else {
        recorder->stop();
      }
      if (!wait_for_source(audio::waiting_text(source), false)) return ended();
      steps.restart(policy);
      watch.restart();
      continue;
    }
    if (verdict == CaptureWatch::Verdict::resumed) recorder->reopen();
    const audio::CaptureNote news = recorder->take_news();
    if (news.missing_choice) notice(audio::missing_choice_text(source, *news.missing_choice));
    if (news.now_listening_to) notice(audio::now_listening_to_text(*news.now_listening_to));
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
          found && policy.log_if_new(found->track.title, found->track.artist, found->match_offset) && events.logged) {
        events.logged(found->track);
      }
      break;
    }
    if (const auto said = reach.note(outcome)) notice(*said);
    const AnswerKind answer = attempts.note(outcome);
    std::optional<double> retry_after;
    if (const auto* failed = std::get_if<Failed>(&outcome); failed && failed->wait && failed->wait->retry_after_seconds) {
      retry_after = static_cast<double>(*failed->wait->retry_after_seconds);
    }
    if (const auto told = policy.answer(answer, retry_after); told && events.notice) {
      events.notice(service_wait_text(*told));
    }
    if (const auto* found = std::get_if<Found>(&outcome)) {
      if (policy.log_if_new(found->track.title, found->track.artist, found->match_offset) && events.logged) {
        events.logged(found->track);
      }
    }
  }
  recorder->stop();
  return NoMatch{};
}

}  // namespace sonarel::listening

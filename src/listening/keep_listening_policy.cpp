#include "listening/keep_listening_policy.h"

#include <algorithm>
#include <utility>

namespace sonarel::listening {

KeepListeningPolicy::KeepListeningPolicy(std::function<double()> jitter) : budget_(std::move(jitter)) {}

void KeepListeningPolicy::add_step(const SoundFeatures& step) {
  const double step_start = now_;
  now_ += kFeatureStepSeconds;
  const SongSegments::News news = segments_.add_step(step, step_start);
  if (news.long_silence) log_.part();
  // Nothing is sent during silence: what was due for the music that ended is dropped.
  if (news.music_ended) budget_.drop();
  if (news.music_started) {
    budget_.want_from(step_start + kMusicBeforeRequest);
    return;
  }
  if (step.loudness_db < kSilenceDb || !segments_.in_music()) return;
  if (news.song_changed) budget_.want_from(segments_.segment_start() + kMusicBeforeRequest);
  const double quiet_since = std::max(segments_.music_start(), budget_.last_request_at().value_or(0.0));
  if (!budget_.wanted() && now_ - quiet_since >= kSafetyInterval) {
    segments_.start_segment_no_earlier_than(now_ - kWindow);
    budget_.want_from(now_);
  }
}

void KeepListeningPolicy::add_lost(double seconds) {
  now_ += std::max(0.0, seconds);
  segments_.lose(now_);
  budget_.drop();
}

std::optional<double> KeepListeningPolicy::take_request() {
  if (!segments_.in_music()) return std::nullopt;
  if (now_ - segments_.segment_start() < kMusicBeforeRequest) return std::nullopt;
  if (!budget_.take(now_)) return std::nullopt;
  return std::min(kWindow, now_ - segments_.segment_start());
}

std::optional<double> KeepListeningPolicy::answer(AnswerKind kind, std::optional<double> retry_after) {
  return budget_.answer(kind, retry_after, now_);
}

}  // namespace sonarel::listening

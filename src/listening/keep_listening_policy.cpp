#include "listening/keep_listening_policy.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace sonarel::listening {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string collapse(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (is_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return platform::ascii_lower(out);
}

}  // namespace

std::string song_key(std::string_view title, std::string_view artist) {
  return collapse(title) + '\n' + collapse(artist);
}

KeepListeningPolicy::KeepListeningPolicy(std::function<double()> jitter) : jitter_(std::move(jitter)) {}

void KeepListeningPolicy::add_step(const SoundFeatures& step) {
  const double step_start = now_;
  now_ += kFeatureStepSeconds;
  const auto change = detector_.add(step);

  if (step.loudness_db < kSilenceDb) {
    ++silent_steps_;
    if (silent_steps_ == kGapSteps && in_music_) {
      // Nothing is sent during silence: what was due for the music that ended is dropped.
      in_music_ = false;
      due_at_.reset();
      retries_ = 0;
    }
    if (silent_steps_ >= kLongSilenceSteps) parted_since_log_ = true;
    return;
  }
  silent_steps_ = 0;
  if (!in_music_) {
    in_music_ = true;
    music_start_ = segment_start_ = step_start;
    due_at_ = music_start_ + kMusicBeforeRequest;
    retries_ = 0;
    return;
  }
  if (change) {
    const double at = static_cast<double>(*change) * kFeatureStepSeconds;
    // A change close to the music's start, or to the change before it, is that start
    // seen again (the detector's sides still hold the silence or the other song).
    if (at >= segment_start_ + kShortestSegment) {
      changes_.push_back(at);
      if (changes_.size() > kChangesKept) changes_.erase(changes_.begin());
      segment_start_ = at;
      due_at_ = at + kMusicBeforeRequest;
      retries_ = 0;
    }
  }
  const double quiet_since = std::max(music_start_, last_request_at_.value_or(music_start_));
  if (!due_at_ && now_ - quiet_since >= kSafetyInterval) {
    segment_start_ = std::max(segment_start_, now_ - kWindow);
    due_at_ = now_;
    retries_ = 0;
  }
}

void KeepListeningPolicy::lose() {
  // The music heard after it starts afresh and is asked about; a song still playing is
  // then found again but not logged again, since nothing parted it from itself.
  in_music_ = false;
  due_at_.reset();
  retries_ = 0;
  silent_steps_ = 0;
}

std::optional<double> KeepListeningPolicy::take_request() {
  if (!in_music_ || !due_at_ || now_ < *due_at_) return std::nullopt;
  if (now_ - segment_start_ < kMusicBeforeRequest) return std::nullopt;
  if (last_request_at_ && now_ - *last_request_at_ < kMinRequestGap) return std::nullopt;
  if (now_ < wait_until_) return std::nullopt;
  while (!request_times_.empty() && request_times_.front() <= now_ - 3600.0) request_times_.pop_front();
  if (request_times_.size() >= kRequestsPerHour) return std::nullopt;

  last_request_at_ = now_;
  request_times_.push_back(now_);
  ++requests_;
  return std::min(kWindow, now_ - segment_start_);
}

void KeepListeningPolicy::schedule_retry() {
  if (retries_ < kRetryDelays.size()) {
    due_at_ = now_ + kRetryDelays[retries_++];
  } else {
    due_at_.reset();
  }
}

std::optional<double> KeepListeningPolicy::answer(AnswerKind kind, std::optional<double> retry_after) {
  if (kind != AnswerKind::asked_to_wait) waits_in_a_row_ = 0;
  switch (kind) {
    case AnswerKind::found:
      due_at_.reset();
      retries_ = 0;
      return std::nullopt;
    case AnswerKind::no_match:
    case AnswerKind::failed:
      schedule_retry();
      return std::nullopt;
    case AnswerKind::asked_to_wait:
      break;
  }
  ++waits_in_a_row_;
  double wait = 0;
  if (retry_after && *retry_after >= 0) {
    wait = std::min(*retry_after, 86400.0);  // honoured, up to a day
  } else {
    const double base = std::min(kFirstBackoff * std::pow(2.0, waits_in_a_row_ - 1), kLongestWait);
    wait = base * (0.5 + 0.5 * jitter_());
  }
  wait_until_ = now_ + wait;
  // The request that was refused is still wanted once the wait is over.
  if (!due_at_ || *due_at_ < wait_until_) due_at_ = wait_until_;
  if (waits_in_a_row_ == 1) return wait;
  return std::nullopt;
}

bool KeepListeningPolicy::log_if_new(std::string_view title, std::string_view artist) {
  std::string key = song_key(title, artist);
  if (key == last_logged_ && !parted_since_log_) return false;
  last_logged_ = std::move(key);
  parted_since_log_ = false;
  return true;
}

}  // namespace sonarel::listening

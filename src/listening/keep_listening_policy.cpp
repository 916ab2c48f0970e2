#include "listening/keep_listening_policy.h"

#include "listening/song_memory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonarel::listening {

KeepListeningPolicy::KeepListeningPolicy(std::function<double()> jitter) : budget_(std::move(jitter)) {}

void KeepListeningPolicy::add_step(const SoundFeatures& step) {
  const double step_start = now_;
  now_ += kFeatureStepSeconds;
  ChangeJudging judging;
  judging.spending = spending();
  judging.whole_songs = whole_songs();
  judging.shortest_play = shortest_play();
  const SongSegments::News news = segments_.add_step(step, step_start, judging, sections_.of(heard_song_));
  if (news.long_silence) log_.part();
  // Nothing is sent during silence: what was due for the music that ended is dropped, but
  // for a request held (for speech, for a fade), which goes with what there was.
  if (news.music_ended) {
    send_held_ = held_since_ && budget_.wanted();
    music_ended_at_ = now_;
    if (!send_held_) {
      budget_.drop();
      held_since_.reset();
    }
    held_for_speech_ = false;
  }
  if (news.music_started) {
    send_held_ = false;
    held_since_.reset();
  }
  if (news.music_ended) paused_song_start_ = playing_start_;
  // Where the plays are whole songs, that holds through the song's quiet part: a whole song
  // found at its start does not end there.
  const double pause_within = whole_songs() ? segments_.quiet_part() : SongSegments::kSettleSeconds;
  const bool in_paused_song =
      news.music_started && paused_song_start_ && step_start - *paused_song_start_ < pause_within;
  // A short pause early in a song is that song; later in a whole song's quiet part, what
  // comes back after it decides (short songs follow one another with gaps that short).
  const bool early_in_song = paused_song_start_ && step_start - *paused_song_start_ < SongSegments::kSettleSeconds;
  if (in_paused_song && news.pause <= kShortPause && early_in_song) {
    playing_start_ = paused_song_start_;
    paused_song_start_.reset();
    segments_.song_began_at(*playing_start_);
    return;
  }
  if (news.music_started || news.music_ended || news.song_changed) resumed_at_.reset();
  if (in_paused_song && whole_songs() && news.pause <= kLongPause) {
    resumed_at_ = step_start;
    resumed_song_start_ = *paused_song_start_;
  }
  if (news.music_started || news.music_ended || news.song_changed) playing_start_.reset();
  if (news.music_started) paused_song_start_.reset();
  if (news.music_started) {
    unanswered_checks_ = 0;
    checking_ = false;
    asked_for_change_at_.reset();
    budget_.want_from(step_start + kMusicBeforeRequest);
    return;
  }
  if (resumed_at_) judge_resumed_music();
  if (held_for_speech_ && !segments_.speech_since()) {
    // What was held for the speech hears what follows it.
    held_for_speech_ = false;
    segments_.start_segment_no_earlier_than(step_start);
  }
  if (step.loudness_db < kSilenceDb || !segments_.in_music()) return;
  if (news.song_changed) {
    checking_ = false;
    asked_for_change_at_ = segments_.segment_start();
    budget_.want_from(segments_.segment_start() + kMusicBeforeRequest);
  }
  if (!budget_.wanted() && coverage_due()) {
    segments_.start_segment_no_earlier_than(now_ - kWindow);
    checking_ = true;
    checked_unlike_since_ = playing_start_ ? segments_.unlike_since() : std::nullopt;
    asked_for_change_at_.reset();
    budget_.want_from(now_);
  }
}

void KeepListeningPolicy::judge_resumed_music() {
  if (now_ < *resumed_at_ + SongMemory::kSettle + SongMemory::kCompared) return;
  const double at = *resumed_at_;
  // Cleared before the verdict, so each return is judged once; if the song is not recognised, the
  // want from the music's return can now be sent.
  resumed_at_.reset();
  if (!segments_.in_music() || !segments_.comes_back(at, resumed_song_start_)) return;
  // The paused song plays on: what was wanted for the music's return is not sent.
  budget_.drop();
  playing_start_ = resumed_song_start_;
  paused_song_start_.reset();
  segments_.song_began_at(resumed_song_start_);
}

bool KeepListeningPolicy::coverage_due() const {
  CheckFacts facts;
  facts.quiet_since = std::max(segments_.music_start(), budget_.last_request_at().value_or(0.0));
  facts.song_start = playing_start_;
  facts.now = now_;
  facts.checks_in_song = checks_in_song_;
  facts.unanswered_checks = unanswered_checks_;
  facts.shortest_play = shortest_play();
  facts.unlike_since = unlike_since();
  const auto due = next_check_at(facts, spending());
  return due && now_ >= *due;
}

bool KeepListeningPolicy::whole_songs() const {
  const auto typical = typical_play();
  return typical && *typical >= kWholeSongs;
}

std::optional<double> KeepListeningPolicy::typical_play() const {
  if (play_lengths_.empty()) return std::nullopt;
  // Sorts a copy, because play_lengths_ must stay in order of arrival for the oldest to be
  // dropped. The median keeps one odd play from deciding: 40, 200 and 210 give 200.
  std::vector<double> sorted(play_lengths_.begin(), play_lengths_.end());
  std::ranges::sort(sorted);
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

std::optional<double> KeepListeningPolicy::unlike_since() const {
  const auto since = segments_.unlike_since();
  // Where a check found the song playing on in an earlier play, that sound is its own.
  if (since && playing_start_ &&
      at_section(unlike_places_.of(heard_song_), *since - *playing_start_, kSamePlaySeconds)) {
    return std::nullopt;
  }
  return since;
}

std::optional<double> KeepListeningPolicy::shortest_play() const {
  if (play_lengths_.empty()) return std::nullopt;
  return *std::ranges::min_element(play_lengths_);
}

Spending KeepListeningPolicy::spending() const {
  return request_spending(budget_.left_this_hour(now_), RequestBudget::kRequestsPerHour, whole_songs());
}

void KeepListeningPolicy::lose_stretch(double seconds) {
  now_ += std::max(0.0, seconds);
  segments_.lose(now_);
  budget_.drop();
  playing_start_.reset();
  paused_song_start_.reset();
  resumed_at_.reset();
  held_for_speech_ = false;
  held_since_.reset();
  send_held_ = false;
}

std::optional<double> KeepListeningPolicy::take_request() {
  if (!segments_.in_music()) {
    // What was held when the sound went silent (a spoken track, an a cappella end) is sent
    // with what there was, not dropped; unless music comes back within a short pause,
    // whose own request hears it.
    if (!send_held_ || now_ - music_ended_at_ < kShortPause || !budget_.take(now_)) return std::nullopt;
    send_held_ = false;
    return sent();
  }
  if (now_ - segments_.segment_start() < kMusicBeforeRequest) return std::nullopt;
  if (resumed_at_) return std::nullopt;
  // Speech alone, or a song fading out before the next: the request due waits, counted
  // from the first moment it was held.
  const bool speech = segments_.speech_since().has_value();
  if ((speech || segments_.awaiting_fade()) && budget_.due(now_)) {
    if (!held_since_) held_since_ = now_;
    if (now_ - *held_since_ < kLongestSpeechHeld) {
      held_for_speech_ = held_for_speech_ || speech;
      return std::nullopt;
    }
  }
  if (!budget_.take(now_)) return std::nullopt;
  return sent();
}

double KeepListeningPolicy::sent() {
  held_since_.reset();
  held_for_speech_ = false;
  request_at_ = now_;
  request_window_ = std::min(kWindow, now_ - segments_.segment_start());
  return request_window_;
}

bool KeepListeningPolicy::log_if_new(std::string_view title, std::string_view artist,
                                     std::optional<double> match_offset) {
  std::string key = song_key(title, artist);
  std::optional<double> start;
  // An offset is a place in the song: never before its start, never past a long track's end.
  if (match_offset && *match_offset <= kLongestOffset) {
    start = request_at_ - request_window_ - std::max(0.0, *match_offset);
  }
  if (key == heard_song_ && !log_.parted() && start && heard_song_start_ &&
      std::abs(*start - *heard_song_start_) > kSamePlaySeconds) {
    // Far from where the play began (a chorus matched where it comes again, a wrong offset):
    // the start moves only when a second answer agrees. After long silence it is another play.
    const bool agreed = pending_start_ && std::abs(*start - *pending_start_) <= kSamePlaySeconds;
    pending_start_ = agreed ? std::nullopt : start;
    if (!agreed) start = heard_song_start_;
  } else {
    pending_start_.reset();
  }
  if (key == heard_song_) {
    // The same song where it would be had it played on: what the detector took for a change
    // was a section of it.
    if (start) segments_.song_began_at(*start);
    if (start && heard_song_start_ && std::abs(*start - *heard_song_start_) <= kSamePlaySeconds) {
      segments_.confirm_no_change();
      // The change asked about is a section of the song: at that place in its later plays too.
      if (asked_for_change_at_ && !checking_) sections_.add(key, *asked_for_change_at_ - *heard_song_start_);
    }
    if (checking_) {
      ++unanswered_checks_;
      ++checks_in_song_;
      if (checked_unlike_since_ && heard_song_start_) {
        unlike_places_.add(key, *checked_unlike_since_ - *heard_song_start_);
      }
    }
  } else {
    // A coverage check that finds another song found a change the sound did not show: the
    // plays are not reliably whole songs any more (short songs after long ones).
    if (checking_) play_lengths_.clear();
    if (start && heard_song_start_ && *start - *heard_song_start_ >= kShortestPlay &&
        *start - *heard_song_start_ <= AskRules::kLongestSong) {
      play_lengths_.push_back(*start - *heard_song_start_);
      if (play_lengths_.size() > kPlaysKept) play_lengths_.pop_front();
    }
    segments_.start_song(start);
    unanswered_checks_ = 0;
    checks_in_song_ = 0;
  }
  asked_for_change_at_.reset();
  playing_start_ = start;
  heard_song_ = std::move(key);
  heard_song_start_ = start;
  return log_.log_if_new(title, artist, start);
}

std::optional<double> KeepListeningPolicy::answer(AnswerKind kind, std::optional<double> retry_after) {
  if (kind == AnswerKind::no_match || kind == AnswerKind::failed) {
    if (checking_) ++unanswered_checks_;
    playing_start_.reset();
    if (kind == AnswerKind::no_match) segments_.nothing_known();
  }
  const auto told = budget_.answer(kind, retry_after, now_);
  // What the service did not know (talk, adverts, jingles) is not asked about again once the
  // hour's requests are spared: the detector watches for the song after it (the bar after
  // unknown sound is low), music after silence is asked about, and music that plays on is
  // checked on its schedule. Below the full price it is retried.
  if (kind == AnswerKind::no_match && spending().spared()) budget_.drop();
  return told;
}

}  // namespace sonarel::listening

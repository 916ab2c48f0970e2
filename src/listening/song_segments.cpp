#include "listening/song_segments.h"

#include "listening/song_log.h"
#include "listening/song_sections.h"

#include <algorithm>
#include <cmath>

namespace sonarel::listening {

SongSegments::News SongSegments::add_step(const SoundFeatures& step, double step_start, const ChangeJudging& judging,
                                          std::span<const double> sections) {
  judging_ = judging;
  News news;
  const auto change = detector_.add(step);
  memory_.add(step, step_start);
  levels_.push_back(step.loudness_db);
  levels_end_ = step_start + kFeatureStepSeconds;
  if (levels_.size() > kLevelsKept) levels_.pop_front();

  if (step.loudness_db < kSilenceDb) {
    ++silent_steps_;
    if (silent_steps_ == kGapSteps && in_music_) {
      in_music_ = false;
      news.music_ended = true;
      spreads_.clear();
      speech_since_.reset();
    }
    if (silent_steps_ >= kLongSilenceSteps) news.long_silence = true;
    return news;
  }
  const int silent_before = silent_steps_;
  silent_steps_ = 0;
  // The first step after silence holds both and spreads like no sound does.
  if (silent_before == 0) follow_speech(step, step_start);
  if (!in_music_) {
    news.pause = static_cast<double>(silent_before) * kFeatureStepSeconds;
    in_music_ = true;
    raised_ = 0;
    after_unknown_ = unknown_seen_ = false;
    song_start_.reset();
    music_start_ = segment_start_ = step_start;
    awaited_level_.reset();
    news.music_started = true;
    return news;
  }
  if (change) {
    const double at = detector_origin_ + static_cast<double>(change->step) * kFeatureStepSeconds;
    if (is_next_song(*change, at, sections)) {
      after_unknown_ = false;
      comes_back_in_row_ = 0;
      changes_.push_back(at);
      if (changes_.size() > kChangesKept) changes_.erase(changes_.begin());
      segment_start_ = at;
      last_change_novelty_ = change->novelty;
      news.song_changed = true;
      // Where the next song began is unknown until the service says.
      song_start_.reset();
      follow_fade(at);
    }
  }
  if (awaited_level_ && !news.song_changed) {
    if (step.loudness_db >= *awaited_level_) {
      segment_start_ = step_start;
      awaited_level_.reset();
    } else if (step_start >= dip_until_) {
      awaited_level_.reset();
    }
  }
  follow_likeness(step_start + kFeatureStepSeconds);
  return news;
}

void SongSegments::follow_likeness(double now) {
  // The last SongMemory::kCompared of sound, against the found song up to kUnlikeSeconds before.
  const auto alike = song_start_ ? memory_.likeness(now - SongMemory::kSettle - SongMemory::kCompared, *song_start_,
                                                    AskRules::kUnlikeSeconds)
                                 : std::nullopt;
  if (!alike || alike->repeats() >= AskRules::kUnlikeRepeats) {
    unlike_since_.reset();
  } else if (!unlike_since_) {
    unlike_since_ = now;
  }
}

bool SongSegments::is_next_song(const SongChangeDetector::Change& change, double at,
                                std::span<const double> sections) {
  PlayPlace place;
  if (song_start_) place.into_song = at - *song_start_;
  place.quiet_part = listening::quiet_part(judging_.shortest_play);
  place.whole_songs = judging_.whole_songs;
  place.after_unknown = after_unknown_;
  place.raised = raised_;
  ChangeSeen seen;
  seen.novelty = change.novelty;
  // Against the found song, or else the sound since the music's start or the last change
  // (a passage coming back needs the found song).
  if (const auto alike = memory_.likeness(at, song_start_ ? *song_start_ : segment_start_)) {
    seen.repeats = alike->repeats();
    seen.comes_back = song_start_ && alike->comes_back();
  }
  seen.since_segment = at - segment_start_;
  seen.comes_back_in_row = comes_back_in_row_;
  // Places in a song this close are one place, as starts are one play.
  seen.section_again = place.into_song && at_section(sections, *place.into_song, SongLog::kSamePlaySeconds);
  const ChangeVerdict verdict = judge_change(seen, place, judging_.spending);
  if (verdict == ChangeVerdict::passage_comes_back) ++comes_back_in_row_;
  // A section heard again raises the bar as it did when the service showed it.
  if (verdict == ChangeVerdict::section_again) raised_ = std::max(raised_, change.novelty * AskRules::kBarRaise);
  return verdict == ChangeVerdict::next_song;
}

void SongSegments::follow_speech(const SoundFeatures& step, double step_start) {
  spreads_.push_back(std::min(step.level_spread_db, kSpreadCap));
  if (spreads_.size() > kSpeechSteps) spreads_.pop_front();
  double spread = 0;
  for (double s : spreads_) spread += s;
  spread /= static_cast<double>(kSpeechSteps);
  const bool speech = spreads_.size() == kSpeechSteps && spread >= (speech_since_ ? kSpeechEndSpread : kSpeechSpread);
  if (!speech) {
    speech_since_.reset();
  } else if (!speech_since_) {
    speech_since_ = step_start - static_cast<double>(kSpeechSteps - 1) * kFeatureStepSeconds;
  }
}

void SongSegments::follow_fade(double change_at) {
  awaited_level_.reset();
  const auto start_of = [&](std::size_t i) {
    return levels_end_ - static_cast<double>(levels_.size() - i) * kFeatureStepSeconds;
  };
  const auto power = [](double db) { return std::pow(10.0, db / 10.0); };
  // The music's level in the kLevelBefore before the change.
  double power_before = 0;
  int steps_before = 0;
  std::size_t first_after = levels_.size();
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    const double t = start_of(i);
    if (t >= change_at - kLevelBefore && t < change_at) {
      power_before += power(levels_[i]);
      ++steps_before;
    }
    if (t >= change_at && first_after == levels_.size()) first_after = i;
  }
  if (power_before <= 0 || first_after == levels_.size()) return;
  const double before = 10.0 * std::log10(power_before / steps_before);
  // The quietest second since the change.
  std::size_t deepest = first_after;
  double deepest_level = before;
  for (std::size_t i = first_after; i + 1 < levels_.size(); ++i) {
    const double second = 10.0 * std::log10((power(levels_[i]) + power(levels_[i + 1])) / 2);
    if (second < deepest_level) {
      deepest_level = second;
      deepest = i;
    }
  }
  if (deepest_level > before - kDipDb) return;
  const double back = before - kBackDb;
  for (std::size_t i = deepest + 1; i < levels_.size(); ++i) {
    if (levels_[i] >= back) {
      segment_start_ = start_of(i);
      return;
    }
  }
  // Still fading, or quiet: the next song has not begun yet.
  segment_start_ = levels_end_;
  awaited_level_ = back;
  dip_until_ = levels_end_ + kDipWait;
}

void SongSegments::lose(double resume_at) {
  // The detector's sides would join sound from before and after the gap as if it were one
  // stretch: it starts again.
  detector_ = SongChangeDetector(AskRules::kAfterUnknownBar);
  detector_origin_ = resume_at;
  levels_.clear();
  memory_.clear();
  unlike_since_.reset();
  spreads_.clear();
  speech_since_.reset();
  awaited_level_.reset();
  silent_steps_ = 0;
  in_music_ = false;
  song_start_.reset();
}

void SongSegments::confirm_no_change() { raised_ = std::max(raised_, last_change_novelty_ * AskRules::kBarRaise); }

void SongSegments::nothing_known() {
  if (unknown_seen_) return;
  unknown_seen_ = after_unknown_ = true;
}

void SongSegments::start_song(std::optional<double> began_at) {
  after_unknown_ = unknown_seen_ = false;
  comes_back_in_row_ = 0;
  raised_ = 0;
  song_start_ = began_at;
  unlike_since_.reset();
}

void SongSegments::start_segment_no_earlier_than(double at) { segment_start_ = std::max(segment_start_, at); }

}  // namespace sonarel::listening

#include "listening/song_segments.h"

#include <algorithm>

namespace sonarel::listening {

SongSegments::News SongSegments::add_step(const SoundFeatures& step, double step_start) {
  News news;
  const auto change = detector_.add(step);

  if (step.loudness_db < kSilenceDb) {
    ++silent_steps_;
    if (silent_steps_ == kGapSteps && in_music_) {
      in_music_ = false;
      news.music_ended = true;
    }
    if (silent_steps_ >= kLongSilenceSteps) news.long_silence = true;
    return news;
  }
  const int silent_before = silent_steps_;
  silent_steps_ = 0;
  if (!in_music_) {
    news.pause = static_cast<double>(silent_before) * kFeatureStepSeconds;
    in_music_ = true;
    bar_ = kChangeBar;
    after_unknown_ = unknown_seen_ = false;
    song_start_.reset();
    music_start_ = segment_start_ = step_start;
    news.music_started = true;
    return news;
  }
  const double change_at = change ? detector_origin_ + static_cast<double>(change->step) * kFeatureStepSeconds : 0.0;
  const bool early = song_start_ && change_at - *song_start_ < kSettleSeconds;
  double bar = early ? std::max(bar_, kEarlyBar) : bar_;
  if (strong_only_) bar = std::max(bar, kStrongBar);
  if (sparing_ && song_start_ && !strong_only_) {
    if (change_at - *song_start_ < quiet_part()) {
      bar = std::max(bar, kMidSongBar);
    } else {
      // Past the quiet part, where whole songs end, a weaker change is taken; a section found
      // there holds the bar above itself only for a while.
      bar = change_at < hold_until_ ? std::max(kLateBar, hold_novelty_ * kBarRaise) : kLateBar;
    }
  }
  if (after_unknown_) bar = kAfterUnknownBar;
  if (change && change->novelty >= bar) {
    const double at = change_at;
    // A change close to the music's start, or to the change before it, is that start
    // seen again (the detector's sides still hold the silence or the other song).
    if (at >= segment_start_ + (after_unknown_ ? kAfterUnknownGap : kShortestSegment)) {
      after_unknown_ = false;
      changes_.push_back(at);
      if (changes_.size() > kChangesKept) changes_.erase(changes_.begin());
      segment_start_ = at;
      last_change_novelty_ = change->novelty;
      news.song_changed = true;
      // Where the next song began is unknown until the service says.
      song_start_.reset();
    }
  }
  return news;
}

void SongSegments::lose(double resume_at) {
  // The detector's sides would join sound from before and after the gap as if it were one
  // stretch: it starts again.
  detector_ = SongChangeDetector(kCandidate);
  detector_origin_ = resume_at;
  silent_steps_ = 0;
  in_music_ = false;
  song_start_.reset();
}

void SongSegments::confirm_no_change() {
  if (sparing_ && song_start_ && segment_start_ - *song_start_ >= quiet_part()) {
    hold_until_ = segment_start_ + kSectionHold;
    hold_novelty_ = last_change_novelty_;
    return;
  }
  bar_ = std::max(bar_, last_change_novelty_ * kBarRaise);
  // While requests are spared, the rest of the song is held to the mid-song bar at least.
  if (sparing_) bar_ = std::max(bar_, kMidSongBar);
}

void SongSegments::nothing_known() {
  if (unknown_seen_) return;
  unknown_seen_ = after_unknown_ = true;
}

void SongSegments::start_song(std::optional<double> began_at) {
  after_unknown_ = unknown_seen_ = false;
  hold_until_ = 0;
  bar_ = kChangeBar;
  song_start_ = began_at;
}

void SongSegments::start_segment_no_earlier_than(double at) { segment_start_ = std::max(segment_start_, at); }

}  // namespace sonarel::listening

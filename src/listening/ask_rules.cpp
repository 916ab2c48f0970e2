#include "listening/ask_rules.h"

#include <algorithm>
#include <cmath>

namespace sonarel::listening {

namespace {

using R = AskRules;

// The table's row for a change of a found song at `into` seconds: its free column, its spared
// column, and between them as far as the price has risen.
double found_song_bar(double into, const PlayPlace& place, double price) {
  const double free = std::max(into < R::kSettleSeconds ? R::kStrongBar : R::kChangeBar, place.raised);
  const bool first_part = place.whole_songs && into < R::kWholeSongFirstPart;
  const double spared = into >= place.quiet_part
                            ? R::kLateBar
                            : std::max(first_part ? R::kWholeSongFirstBar : R::kMidSongBar, place.raised);
  return free + price * (spared - free);
}

// When music that plays on is next checked, whatever it sounds like.
double scheduled_check_at(const CheckFacts& facts, Spending spending) {
  if (spending.spared() && facts.song_start && facts.now - *facts.song_start < R::kLongestSong) {
    // Near where the found song ends, then while it plays on.
    // Where the plays are longer, not before the next song could have played what a
    // request needs, had the found one lasted as long as the shortest of them.
    const double after_shortest = facts.shortest_play.value_or(0.0) + R::kMusicBeforeRequest;
    const double into = std::min(std::max(R::kCoverageIntoSong, after_shortest), R::kLongestSong);
    return std::max(facts.quiet_since + R::kSparedGap,
                    *facts.song_start + into + facts.checks_in_song * R::kSparedGap);
  }
  // The first check that finds the music playing on does not yet show it to be one long
  // piece (a crossfade's overlap, a song near its end); each one after it spaces them out.
  const int grown = std::max(0, facts.unanswered_checks - 1);
  return facts.quiet_since + std::min(R::kCoverageInterval * std::pow(R::kCoverageGrowth, grown), R::kLongestSong);
}

}  // namespace

Spending request_spending(std::size_t left, std::size_t per_hour, bool whole_songs) {
  Spending spending;
  spending.last = left <= R::kReserve;
  const std::size_t spent = per_hour - std::min(left, per_hour);
  spending.price = whole_songs || spending.last ? 1.0 : std::min(1.0, static_cast<double>(spent) / R::kFullPrice);
  return spending;
}

double quiet_part(std::optional<double> shortest_play) {
  if (!shortest_play) return R::kQuietPart;
  return std::clamp(*shortest_play, R::kSettleSeconds, R::kQuietPart);
}

double change_bar(const PlayPlace& place, Spending spending) {
  // Whole songs are always spared: no whole song ends in its first minutes.
  const double price = place.whole_songs || spending.last ? 1.0 : std::clamp(spending.price, 0.0, 1.0);
  double bar = R::kAfterUnknownBar;
  if (!place.after_unknown) {
    bar = place.into_song ? found_song_bar(*place.into_song, place, price) : std::max(R::kChangeBar, place.raised);
  }
  if (spending.last) bar = std::max(bar, R::kStrongBar);
  return bar;
}

double change_score(const ChangeSeen& change) {
  if (!change.repeats) return change.novelty;
  return change.novelty + R::kRepeatWeight * (R::kNeutralRepeat - *change.repeats);
}

ChangeVerdict judge_change(const ChangeSeen& change, const PlayPlace& place, Spending spending) {
  if (change.section_again && place.into_song) return ChangeVerdict::section_again;
  if (change_score(change) < change_bar(place, spending)) return ChangeVerdict::not_a_song;
  // Where the plays are whole songs, a found song's own section coming back is no change.
  if (place.whole_songs && place.into_song && change.comes_back && change.comes_back_in_row < R::kMostComesBack) {
    return ChangeVerdict::passage_comes_back;
  }
  if (change.since_segment < (place.after_unknown ? R::kAfterUnknownGap : R::kShortestSong)) {
    return ChangeVerdict::not_a_song;
  }
  return ChangeVerdict::next_song;
}

std::optional<double> next_check_at(const CheckFacts& facts, Spending spending) {
  if (spending.last) return std::nullopt;
  const double scheduled = scheduled_check_at(facts, spending);
  if (!facts.song_start || !facts.unlike_since) return scheduled;
  return std::min(scheduled, std::max(*facts.unlike_since + R::kUnlikeSeconds, facts.quiet_since + R::kSparedGap));
}

}  // namespace sonarel::listening

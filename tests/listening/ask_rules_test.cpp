/*
 * Checks the rules that decide when the listening loop may spend a request, as plain functions of
 * facts, with no sound or clock involved. A PlayPlace says where in a song the sound is and a
 * Spending how dear a request has become; from them comes the bar that a change must reach, and
 * the verdict on a change is tested against that bar. The same Spending also picks the schedule
 * for checking music that plays on. Most tests are tables whose expected values are built from the
 * AskRules constants, so a row pins which rule wins and on which side of a boundary, not the tuned
 * number.
 */
#include "listening/ask_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace sonarel::listening {
namespace {

using R = AskRules;
// Relies on the member defaults of Spending, so changing those defaults shifts the rows that use
// it.
constexpr Spending kFree{};
constexpr Spending kSpared{.price = 1.0};
// Price and last go together as request_spending reports them: its rows at or below the reserve
// expect a price of 1.0 as well.
constexpr Spending kLast{.price = 1.0, .last = true};
// Half the price puts equal weight on the free and the spared bar, which is why the expected
// values can be written as (a + b) / 2.
constexpr Spending kHalfway{.price = 0.5};

// Setting into_song is what makes the song's start known. The default quiet part is the longest
// that quiet_part() gives, and a raise of 0 leaves the bar to the other rules.
PlayPlace found(double into, double quiet = R::kQuietPart, bool whole = false, double raised = 0) {
  PlayPlace place;
  place.into_song = into;
  place.quiet_part = quiet;
  place.whole_songs = whole;
  place.raised = raised;
  return place;
}

PlayPlace unknown_start(double raised = 0) {
  PlayPlace place;
  place.raised = raised;
  return place;
}

// into_song stays unset here too, so only the flag tells this place from unknown_start(), and the
// flag has to win over the unknown start for kAfterUnknownBar to come out.
PlayPlace after_unknown() {
  PlayPlace place;
  place.after_unknown = true;
  return place;
}

// Each row of the table, each of its boundaries on both sides.
TEST(AskRules, TheBarOfAChangeIsReadFromOneTable) {
  struct Case {
    const char* what;
    PlayPlace place;
    Spending spending;
    double bar;
  };
  // The halfway rows mix the bars that the free and the spared rows give for the same place. At
  // 160 s with a quiet part of 150 s and a raise of 1.6, free keeps 1.6 while spared ignores the
  // raise and gives kLateBar, so half the price gives (1.6 + kLateBar) / 2. Whole songs are not
  // mixed, since they count as spared at any price. With the last requests the bar is kStrongBar,
  // except where the spared bar is stricter, as at 100 s.
  const Case cases[] = {
      {"start unknown, free", unknown_start(), kFree, R::kChangeBar},
      {"start unknown, spared", unknown_start(), kSpared, R::kChangeBar},
      {"start unknown, a section raised it", unknown_start(1.6), kSpared, 1.6},
      {"free, just inside the first seconds", found(R::kSettleSeconds - 0.1), kFree, R::kStrongBar},
      {"free, just past them", found(R::kSettleSeconds), kFree, R::kChangeBar},
      {"free, late in the song", found(300), kFree, R::kChangeBar},
      {"free, a section raised it", found(100, R::kQuietPart, false, 1.6), kFree, 1.6},
      {"spared, first seconds", found(R::kSettleSeconds - 0.1), kSpared, R::kMidSongBar},
      {"spared, just inside the quiet part", found(149.9, 150), kSpared, R::kMidSongBar},
      {"spared, where songs end", found(150, 150), kSpared, R::kLateBar},
      {"spared, a section raised it", found(100, 150, false, 1.6), kSpared, 1.6},
      {"spared, where songs end the section does not count", found(160, 150, false, 1.6), kSpared, R::kLateBar},
      {"whole songs, first seconds", found(1, R::kQuietPart, true), kSpared, R::kWholeSongFirstBar},
      {"whole songs, just inside the first part", found(R::kWholeSongFirstPart - 0.1, R::kQuietPart, true), kSpared,
       R::kWholeSongFirstBar},
      {"whole songs, just past it", found(R::kWholeSongFirstPart, R::kQuietPart, true), kSpared, R::kMidSongBar},
      {"whole songs, just inside the quiet part", found(R::kQuietPart - 0.1, R::kQuietPart, true), kSpared,
       R::kMidSongBar},
      {"whole songs, where songs end", found(R::kQuietPart, R::kQuietPart, true), kSpared, R::kLateBar},
      {"whole songs are spared whatever the budget", found(100, R::kQuietPart, true), kFree, R::kWholeSongFirstBar},
      {"after unknown sound, free", after_unknown(), kFree, R::kAfterUnknownBar},
      {"after unknown sound, spared", after_unknown(), kSpared, R::kAfterUnknownBar},
      {"halfway up the price, first seconds", found(1), kHalfway, (R::kStrongBar + R::kMidSongBar) / 2},
      {"halfway, inside the quiet part", found(100, 150), kHalfway, (R::kChangeBar + R::kMidSongBar) / 2},
      {"halfway, where songs end", found(150, 150), kHalfway, (R::kChangeBar + R::kLateBar) / 2},
      {"halfway, a section raised it", found(100, 150, false, 1.6), kHalfway, 1.6},
      {"halfway, a section raised it, where songs end", found(160, 150, false, 1.6), kHalfway, (1.6 + R::kLateBar) / 2},
      {"halfway, start unknown", unknown_start(), kHalfway, R::kChangeBar},
      {"halfway, whole songs are spared", found(100, R::kQuietPart, true), kHalfway, R::kWholeSongFirstBar},
      {"last requests: start unknown", unknown_start(), kLast, R::kStrongBar},
      {"last requests: after unknown sound", after_unknown(), kLast, R::kStrongBar},
      {"last requests: where songs end", found(300), kLast, R::kStrongBar},
      {"last requests: inside the quiet part, no looser than spared", found(100), kLast, R::kMidSongBar},
      {"last requests: whole songs' first part", found(100, R::kQuietPart, true), kLast, R::kWholeSongFirstBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(change_bar(c.place, c.spending), c.bar);
  }
}

// The price rises one step for each of the hour's first kFullPrice requests; the reserve is
// the last.
TEST(AskRules, ARequestsPriceRisesEvenlyWithTheHoursRequestsSpent) {
  struct Case {
    const char* what;
    // Requests still left in the hour before this one is taken; the price follows from the hour's
    // size minus this, so 29 left of 30 means one spent and a price of 1 / kFullPrice.
    std::size_t left;
    bool whole_songs;
    double price;
    bool last;
  };
  // The subtractions from it in the table are unsigned, so kFullPrice must not exceed it or they
  // wrap. The row with 10 left expects the full price outside the reserve, which also needs
  // kFullPrice to be at most 20 and kReserve below 10.
  constexpr std::size_t kHour = 30;
  const Case cases[] = {
      {"none spent", kHour, false, 0.0, false},
      {"one spent", kHour - 1, false, 1.0 / R::kFullPrice, false},
      {"just short of the full price", kHour - R::kFullPrice + 1, false, (R::kFullPrice - 1.0) / R::kFullPrice, false},
      {"the full price", kHour - R::kFullPrice, false, 1.0, false},
      {"more spent", 10, false, 1.0, false},
      {"just above the reserve", R::kReserve + 1, false, 1.0, false},
      {"the reserve", R::kReserve, false, 1.0, true},
      {"none left", 0, false, 1.0, true},
      {"whole songs: the full price at once", kHour, true, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Spending spending = request_spending(c.left, kHour, c.whole_songs);
    EXPECT_DOUBLE_EQ(spending.price, c.price);
    EXPECT_EQ(spending.last, c.last);
    // Stricter than the price check above, which forgives a few units of rounding: a price a hair
    // under 1.0 would pass there and still not count as spared.
    EXPECT_EQ(spending.spared(), c.price >= 1.0);
  }
}

// The play length is clamped between kSettleSeconds and kQuietPart, and without a known play the
// upper bound is used. The 100 s row passes through unchanged only while 100 lies between the two.
TEST(AskRules, TheQuietPartIsTheShortestRecentPlayWithinItsBounds) {
  EXPECT_DOUBLE_EQ(quiet_part(std::nullopt), R::kQuietPart);
  EXPECT_DOUBLE_EQ(quiet_part(100.0), 100.0);
  EXPECT_DOUBLE_EQ(quiet_part(R::kQuietPart + 1), R::kQuietPart);
  EXPECT_DOUBLE_EQ(quiet_part(R::kSettleSeconds - 1), R::kSettleSeconds);
}

TEST(AskRules, AChangeIsTheNextSongWhenItsScoreReachesTheBarOutsideTheStartAndNoPassageComesBack) {
  struct Case {
    const char* what;
    ChangeSeen change;
    PlayPlace place;
    ChangeVerdict verdict;
  };
  const double bar = R::kMidSongBar;  // of found(100) while spared
  // 150 s has to stay past kWholeSongFirstPart and before kQuietPart; outside that range the bar
  // is another one and the rows that use `bar` with this place lose their meaning.
  const PlayPlace whole = found(150, R::kQuietPart, true);  // spared: kMidSongBar too
  const auto seen = [](double novelty, double since, bool comes_back = false, int in_row = 0,
                       std::optional<double> repeats = std::nullopt, bool section_again = false) {
    ChangeSeen change;
    change.section_again = section_again;
    change.novelty = novelty;
    // Without a value the novelty alone is held against the bar. With one, the rows fit a score of
    // novelty + kRepeatWeight * (kNeutralRepeat - repeats): 0 lifts a weaker change up to the bar,
    // kNeutralRepeat changes nothing, and more than that pulls a change at the bar below it.
    change.repeats = repeats;
    change.since_segment = since;
    change.comes_back = comes_back;
    // Counts the passages taken as coming back before this one, so kMostComesBack - 1 still allows
    // one more and kMostComesBack makes the change the next song.
    change.comes_back_in_row = in_row;
    return change;
  };
  // The novelty that, with sound repeating nothing the song played, just reaches the bar.
  const double unlike_at_bar = bar - R::kRepeatWeight * R::kNeutralRepeat;
  // The rows also fix which test wins. A section seen before beats even a score of bar + 1, but
  // needs a known start; a passage coming back matters only in whole songs and only once the bar
  // is reached. Both time limits are inclusive: exactly kShortestSong after the segment's start is
  // late enough, and after unknown sound kAfterUnknownGap takes its place.
  const Case cases[] = {
      {"just below the bar", seen(bar - 0.01, 60), found(100), ChangeVerdict::not_a_song},
      {"at the bar", seen(bar, 60), found(100), ChangeVerdict::next_song},
      {"below it, after sound the song never played", seen(unlike_at_bar, 60, false, 0, 0.0), found(100),
       ChangeVerdict::next_song},
      {"just below that", seen(unlike_at_bar - 0.01, 60, false, 0, 0.0), found(100), ChangeVerdict::not_a_song},
      {"at the bar, repeating as much as a section", seen(bar, 60, false, 0, R::kNeutralRepeat), found(100),
       ChangeVerdict::next_song},
      {"at the bar, repeating more", seen(bar, 60, false, 0, R::kNeutralRepeat + 0.1), found(100),
       ChangeVerdict::not_a_song},
      {"just too soon after the segment's start", seen(bar, R::kShortestSong - 0.1), found(100),
       ChangeVerdict::not_a_song},
      {"just late enough", seen(bar, R::kShortestSong), found(100), ChangeVerdict::next_song},
      {"after unknown sound: just too soon", seen(1, R::kAfterUnknownGap - 0.1), after_unknown(),
       ChangeVerdict::not_a_song},
      {"after unknown sound: soon enough", seen(1, R::kAfterUnknownGap), after_unknown(), ChangeVerdict::next_song},
      {"a passage of a whole song coming back", seen(bar, 60, true), whole, ChangeVerdict::passage_comes_back},
      {"one more passage coming back in a row", seen(bar, 60, true, R::kMostComesBack - 1), whole,
       ChangeVerdict::passage_comes_back},
      {"too many in a row: the next song", seen(bar, 60, true, R::kMostComesBack), whole, ChangeVerdict::next_song},
      {"coming back counts only in whole songs", seen(bar, 60, true), found(100), ChangeVerdict::next_song},
      {"coming back below the bar is no song either", seen(bar - 0.01, 60, true), whole, ChangeVerdict::not_a_song},
      {"where the song showed a section before, however strong", seen(bar + 1, 60, false, 0, std::nullopt, true),
       found(100), ChangeVerdict::section_again},
      {"a section before counts only where the song's start is known", seen(bar, 60, false, 0, std::nullopt, true),
       unknown_start(), ChangeVerdict::next_song},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(judge_change(c.change, c.place, kSpared), c.verdict);
  }
}

TEST(AskRules, MusicThatPlaysOnIsCheckedOnOneSchedule) {
  struct Case {
    const char* what;
    CheckFacts facts;
    Spending spending;
    std::optional<double> due;
  };
  // No song start is set, so these facts fall on the plain schedule, counted from quiet_since and
  // not from now. The first two checks wait the same interval: 0 and 1 unanswered give no growth,
  // 2 gives one factor of kCoverageGrowth, 3 gives two, and 10 runs into the cap of kLongestSong.
  const auto plain = [](int unanswered) {
    CheckFacts facts;
    facts.quiet_since = 100;
    facts.now = 150;
    facts.unanswered_checks = unanswered;
    return facts;
  };
  const auto in_song = [](double start, double now, int checks, std::optional<double> shortest = std::nullopt) {
    CheckFacts facts;
    // Moves the first check later, never earlier: 100 s leaves it at kCoverageIntoSong, 330 s
    // moves it to 330 + kMusicBeforeRequest, and 600 s is cut to kLongestSong.
    facts.shortest_play = shortest;
    // Keeps the last request 10 s back, so the least gap after it can be read off: at now = 400
    // the check near the song's end is already overdue, and the result is 390 + kSparedGap.
    facts.quiet_since = now - 10;
    facts.song_start = start;
    // Compared with the start to tell whether the song can still be playing: half a second short
    // of kLongestSong keeps the spared schedule, exactly kLongestSong drops to the plain one.
    facts.now = now;
    facts.checks_in_song = checks;
    return facts;
  };
  // A song found at 0 s, the last request at `quiet_since`, its sound unlike it since `unlike`.
  const auto unlike = [](double quiet_since, double unlike_since, bool found = true) {
    CheckFacts facts;
    facts.quiet_since = quiet_since;
    // An unset start, not a start of 0, means that no song was found, and then unlike_since has no
    // effect on the due time.
    if (found) facts.song_start = 0.0;
    facts.now = 250;
    // Brings a check forward but does not replace the schedule: the earlier of the two wins. It
    // also respects the gap after the last request, so unlike since 100 with a request at 180
    // gives 180 + kSparedGap.
    facts.unlike_since = unlike_since;
    return facts;
  };
  // Unlike the bar of a change, the schedule is not mixed by price: 0.99 still gets the plain one,
  // and the spared one starts at the full price. The last requests override everything, sound
  // unlike the song included, and give no check at all.
  const Case cases[] = {
      {"none with the last requests", plain(0), kLast, std::nullopt},
      {"the first check", plain(0), kFree, 100 + R::kCoverageInterval},
      {"after one that found nothing new: the same", plain(1), kFree, 100 + R::kCoverageInterval},
      {"after two: longer", plain(2), kFree, 100 + R::kCoverageInterval * R::kCoverageGrowth},
      {"after three: longer still", plain(3), kFree,
       100 + R::kCoverageInterval * R::kCoverageGrowth * R::kCoverageGrowth},
      {"never longer apart than the longest song", plain(10), kFree, 100 + R::kLongestSong},
      {"spared, no start known: the plain schedule", plain(0), kSpared, 100 + R::kCoverageInterval},
      {"spared, a found song: near its end", in_song(0, 100, 0), kSpared, R::kCoverageIntoSong},
      {"spared, then every spared gap", in_song(0, 300, 2), kSpared, R::kCoverageIntoSong + 2 * R::kSparedGap},
      {"spared, plays shorter than that: the same", in_song(0, 100, 0, 100.0), kSpared, R::kCoverageIntoSong},
      {"spared, longer plays: once the shortest of them could have given way", in_song(0, 100, 0, 330.0), kSpared,
       330 + R::kMusicBeforeRequest},
      {"spared, plays longer than the longest song: at that", in_song(0, 100, 0, 600.0), kSpared, R::kLongestSong},
      {"spared, never sooner than a gap after the last request", in_song(0, 400, 0), kSpared,
       390 + R::kSparedGap},
      {"spared, just inside the longest song", in_song(0, R::kLongestSong - 0.5, 0), kSpared,
       R::kLongestSong - 10.5 + R::kSparedGap},
      {"spared, past the longest song: the plain schedule", in_song(0, R::kLongestSong, 0), kSpared,
       R::kLongestSong - 10 + R::kCoverageInterval},
      {"free, a found song: the plain schedule", in_song(0, 100, 0), kFree, 90 + R::kCoverageInterval},
      {"below the full price, the plain schedule too", in_song(0, 100, 0), Spending{.price = 0.99},
       90 + R::kCoverageInterval},
      {"spared, sound unlike the found song: once it has been so long enough", unlike(100, 200), kSpared,
       200 + R::kUnlikeSeconds},
      {"free, the same", unlike(100, 200), kFree, 200 + R::kUnlikeSeconds},
      {"unlike, never sooner than a gap after the last request", unlike(180, 100), kSpared, 180 + R::kSparedGap},
      {"unlike, the scheduled check when that is sooner", unlike(100, R::kCoverageIntoSong), kSpared,
       R::kCoverageIntoSong},
      {"unlike, but no found song: the plain schedule", unlike(100, 200, false), kSpared, 100 + R::kCoverageInterval},
      {"unlike, with the last requests: none", unlike(100, 200), kLast, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto due = next_check_at(c.facts, c.spending);
    // Must come before the values are compared, since reading an empty optional is undefined.
    // Being an ASSERT, it ends the whole test at the first row that disagrees, so later rows are
    // not tried.
    ASSERT_EQ(due.has_value(), c.due.has_value());
    if (due) {
      EXPECT_DOUBLE_EQ(*due, *c.due);
    }
  }
}

}  // namespace
}  // namespace sonarel::listening

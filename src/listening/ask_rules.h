#pragma once

// When keeping listening asks the service about music that plays on: the two decisions that
// spend the hour's requests, each one pure function of what is known, so that they can be
// read, tuned and tested as one table each.
//
// 1. A change the detector found is asked about as the next song when its score (its novelty,
//    more where the sound after it repeats nothing the song played, less where it does) reaches
//    the bar of the place it comes in (change_bar), it comes kShortestSong after the music's
//    start or the change taken before (kAfterUnknownGap after unknown sound), and it is no
//    passage of the found song coming back:
//
//      where the change comes                   free      spared    spared, whole songs
//      the song's start unknown                 0.72      0.72      0.72
//      a found song's first kSettleSeconds      1.0       1.35      2.0
//      ... until kWholeSongFirstPart            0.72      1.35      2.0
//      ... until the quiet part ends            0.72      1.35      1.35
//      ... later, where songs end               0.72      0.8       0.8
//
//    The free column is the bar at a request price of 0, the spared one at 1; between, the
//    bar lies between them as far as the price has risen (Spending). Whole songs are spared.
//    A change that the service showed to be a section of the song raises the bar of the rest
//    of it to kBarRaise times that change's novelty (not where songs end while spared). After
//    sound the service found no song in (talk, adverts, jingles) the bar is kAfterUnknownBar.
//    With the hour's last requests the bar is kStrongBar at least, whatever the row. A change
//    where the found song showed a section of its own in an earlier play (SongSections) is that
//    section again, whatever its score.
//
// 2. Music that plays on without a change is checked (next_check_at): kCoverageInterval
//    after the music's start or the last request, kCoverageGrowth times longer after each
//    check that found nothing new but the first (kLongestSong apart at most); at the full
//    price (spared), a song found with its start is checked kCoverageIntoSong into it (or
//    kMusicBeforeRequest after the shortest recent play, when that is later), then every
//    kSparedGap.
//    A found song whose sound has been unlike anything it played (more than kUnlikeSeconds
//    before) for kUnlikeSeconds is checked then, kSparedGap after the last request at least:
//    the next song, perhaps, where no change showed it (a crossfade, a cut between alike songs).
//    With the hour's last requests nothing is checked.
//
// How dear a request is (Spending) comes from the hour's budget and the plays found: its price
// rises evenly from 0 (free), with none of the hour's requests spent, to 1 (spared) once
// kFullPrice are, and is 1 where the plays are whole songs; last with only kReserve left.

#include <cstddef>
#include <optional>

namespace sonarel::listening {

struct Spending {
  // From 0 (free) to 1 (spared): where the change bars lie between the table's two columns.
  double price = 0;
  // Only the hour's reserve is left: strong changes alone, no checks.
  bool last = false;
  // At the full price: checks are spaced as spared, and no match is not retried.
  [[nodiscard]] bool spared() const { return price >= 1; }
};

struct AskRules {
  // A change within this of the music's start or of the last change taken is that start
  // seen again (the detector's sides still hold the silence or the other song); no play
  // is shorter.
  static constexpr double kShortestSong = 20.0;
  // After sound the service found no song in, a change this soon after the music's start
  // may be the next song (talk ending over a song's intro, a jingle giving way to it).
  static constexpr double kAfterUnknownGap = 10.0;
  // A request waits for this much music after its start (after silence, a change, a pause).
  static constexpr double kMusicBeforeRequest = 8.0;
  // The bars of the table above.
  static constexpr double kChangeBar = 0.72;
  static constexpr double kSettleSeconds = 35.0;
  static constexpr double kStrongBar = 1.0;
  static constexpr double kMidSongBar = 1.35;
  static constexpr double kWholeSongFirstPart = 120.0;
  static constexpr double kWholeSongFirstBar = 2.0;
  static constexpr double kLateBar = 0.8;
  static constexpr double kBarRaise = 1.3;
  static constexpr double kAfterUnknownBar = 0.4;
  // A found song's quiet part, where no whole song ends, lasts this long at most, and no
  // longer than the shortest of the last plays found (short songs after long ones).
  static constexpr double kQuietPart = 210.0;
  // The weight of what a change repeats in its score, and the repeats that leave it unchanged:
  // the cuts between songs of the mixes and hours repeat 0.3-0.5 (the median), their songs'
  // sections 0.7-1.1.
  static constexpr double kRepeatWeight = 0.3;
  static constexpr double kNeutralRepeat = 0.8;
  // A passage coming back hides this many changes in a row at most: songs of one album, a
  // reprise or a medley sound alike too.
  static constexpr int kMostComesBack = 2;

  // The checks of music that plays on.
  static constexpr double kCoverageInterval = 140.0;
  static constexpr double kCoverageGrowth = 1.5;
  static constexpr double kCoverageIntoSong = 285.0;
  // While requests are spared, a check follows the last request no sooner than this.
  static constexpr double kSparedGap = 60.0;
  // No song plays longer: past this into a found song, the checks space out as for music whose
  // start is unknown, and no two checks are further apart.
  static constexpr double kLongestSong = 420.0;
  // The sound is unlike the found song while its last SongMemory::kCompared repeat the song
  // up to kUnlikeSeconds before them (SongMemory::Likeness::repeats) less than kUnlikeRepeats;
  // once it has been so for kUnlikeSeconds, it is checked. Left out of the comparison, that
  // half minute keeps the next song's sound from becoming familiar with itself; a song's own
  // new section mostly comes back or gives way within it.
  static constexpr double kUnlikeSeconds = 30.0;
  static constexpr double kUnlikeRepeats = 0.5;

  // A request's price rises evenly from 0, with none of the hour's requests spent, to 1 once
  // kFullPrice of them are; with kReserve or fewer left, only the last ones.
  static constexpr std::size_t kFullPrice = 7;
  static constexpr std::size_t kReserve = 3;
};

// How dear a request is with `left` of the hour's `per_hour` requests left; where the plays
// found are whole songs, the full price at once.
Spending request_spending(std::size_t left, std::size_t per_hour, bool whole_songs);

// How long a found song's quiet part lasts, given the shortest of the last plays found (if
// any is known): kQuietPart at most, kSettleSeconds at least.
double quiet_part(std::optional<double> shortest_play);

// What is known of the play a change falls in.
struct PlayPlace {
  // Seconds from the found song's start to the change, when the service said where it began.
  std::optional<double> into_song;
  // How long the found song's quiet part lasts (kQuietPart, or the shortest recent play).
  double quiet_part = AskRules::kQuietPart;
  bool whole_songs = false;
  // What played since the music's start or the last change was unknown to the service.
  bool after_unknown = false;
  // The bar a section of this song raised (0 while none was shown).
  double raised = 0;
};

// The novelty a change at `place` must reach to be the next song.
double change_bar(const PlayPlace& place, Spending spending);

// A change the detector found, as the decision sees it.
struct ChangeSeen {
  double novelty = 0;
  // How much the sound after it repeats what the song played before (SongMemory::repeats),
  // when there was enough of both to tell.
  std::optional<double> repeats;
  double since_segment = 0;  // seconds after the music's start or the last change taken
  bool comes_back = false;   // its sound already played in the found song
  int comes_back_in_row = 0;  // changes passed over just before it as passages coming back
  // It comes where the found song showed a section of its own in an earlier play.
  bool section_again = false;
};

// How strongly a change says "the next song": its novelty, raised where the sound after it is
// unlike anything the song played and lowered where it repeats it (kRepeatWeight for each
// unit of repeats() from kNeutralRepeat). This is what the bar of change_bar is set against.
double change_score(const ChangeSeen& change);

enum class ChangeVerdict { not_a_song, passage_comes_back, section_again, next_song };

ChangeVerdict judge_change(const ChangeSeen& change, const PlayPlace& place, Spending spending);

// What is known when a check of music that plays on is due.
struct CheckFacts {
  double quiet_since = 0;  // the music's start or the last request, the later
  std::optional<double> song_start;  // where the found song playing began, while nothing changed
  double now = 0;
  int checks_in_song = 0;   // checks that found that song playing on
  int unanswered_checks = 0;  // checks since the last new song that found nothing new
  std::optional<double> shortest_play;  // of the last plays found, when any is known
  // Since when the sound has been unlike the found song, while it is (SongSegments::unlike_since);
  // none where a check found the song playing on after such sound in an earlier play.
  std::optional<double> unlike_since;
};

// When music that plays on is next checked; none with the hour's last requests.
std::optional<double> next_check_at(const CheckFacts& facts, Spending spending);

}  // namespace sonarel::listening

#pragma once

// When keeping listening asks the service, decided from the sound so that a song costs
// about one request: never during silence; once music has played 8 s after silence; after a
// change the sound shows as from one song to the next; and, for a change the sound did not
// show, in checks of music that plays on. The two decisions that spend requests on music that
// plays on, when a change is the next song and when to check, are one table each (ask_rules.h),
// read from how dear a request is (Spending: a price that rises evenly from 0 to 1 over the
// hour's first requests, 1 where the plays found are whole songs; last with only a reserve left)
// and from what the answers showed of the play: where the found song began (the match offset),
// how long the last plays lasted, whether a change or sound unlike the song was a section of
// it (and so where that song plays that section in its later plays: SongSections). A passage
// of the song coming back after a pause is no new song. Nothing is sent while the sound is
// speech alone (a presenter, the news) or a song fades into the next: the request waits, for a
// bounded time, for the music after it. It composes the segments of the sound (where music,
// speech and changes are; song_segments.h), the request budget (15 s between requests at
// least, 30 an hour at most, retries, a service that asks to wait) and the song log (each song
// once; the same song again only after long silence or another song).
//
// The policy's clock is the sound itself: each step it is given is kFeatureStepSeconds,
// and a stretch that was lost counts its length without being heard.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listening/ask_rules.h"
#include "listening/attempts.h"
#include "listening/request_budget.h"
#include "listening/song_log.h"
#include "listening/song_sections.h"
#include "listening/song_segments.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

class KeepListeningPolicy {
 public:
  static constexpr double kSilenceDb = SongSegments::kSilenceDb;
  static constexpr int kGapSteps = SongSegments::kGapSteps;
  static constexpr int kLongSilenceSteps = SongSegments::kLongSilenceSteps;
  static constexpr double kMusicBeforeRequest = AskRules::kMusicBeforeRequest;
  // Two songs found in a row with their offsets tell how long the first one played (from
  // kShortestPlay, a found song's settling time, to AskRules::kLongestSong counts). The
  // shortest of the last kPlaysKept such plays bounds the found song's quiet part; when their
  // median reaches kWholeSongs, the station plays whole songs, not excerpts: requests are
  // spared as when the hour's budget is in use, and a short dip into silence inside a found
  // song's quiet part is a quiet passage of it.
  static constexpr std::size_t kPlaysKept = 3;
  static constexpr double kShortestPlay = AskRules::kSettleSeconds;
  static constexpr double kWholeSongs = 180.0;
  static constexpr std::size_t kReserve = AskRules::kReserve;
  // Music back within kShortPause of a dip into silence, within SongSegments::kSettleSeconds
  // of the start of a song found there, is that song going on: a quiet passage, not the next
  // song.
  static constexpr double kShortPause = 3.0;
  // Where the plays are whole songs, music back within kLongPause in a found song's quiet part
  // is that song when what plays after the pause already played in it (SongMemory).
  static constexpr double kLongPause = 8.0;
  // A found song heard again this close to where it should be is the same play going on.
  static constexpr double kSamePlaySeconds = SongLog::kSamePlaySeconds;
  static constexpr double kWindow = 12.0;
  // A request is held back while the sound is speech alone (no song to find in it), then sent
  // once kMusicBeforeRequest of what follows has played; while a song fades out into the next,
  // until the next one's level is back. Either for kLongestSpeechHeld at most from the first
  // moment it was held; a request held for speech when the music ends is sent then.
  static constexpr double kLongestSpeechHeld = 120.0;
  // An offset beyond this is no place in a song (a long track played whole is well within).
  static constexpr double kLongestOffset = 1800.0;

  // `jitter` gives a number in [0, 1) to spread the back-off.
  explicit KeepListeningPolicy(std::function<double()> jitter);

  // One more step of sound, in recording order.
  void add_step(const SoundFeatures& step);
  // One stretch of sound that was never heard, `seconds` long, or 0 when its length is
  // unknown (a device opened again): a reader that fell behind the recording, a machine
  // asleep, a break in the recording. Neither silence nor music: what was playing is
  // unknown, nothing is sent for it, and the song playing on is not logged again. What
  // follows is not compared with what came before it.
  void lose_stretch(double seconds);
  // Seconds of sound seen so far: the policy's clock.
  [[nodiscard]] double now() const { return now_; }

  // When a request is due now, how many of the newest seconds to send; the request then
  // counts as sent.
  std::optional<double> take_request();
  // The answer to the request taken last (a failure is retried on the budget's schedule, as
  // no match is below the full price). For asked_to_wait, `retry_after` is what the service
  // said, in seconds. Returns the seconds to wait when the user should be told (the first
  // time the service asks in a row).
  std::optional<double> answer(AnswerKind kind, std::optional<double> retry_after = std::nullopt);
  // For a found song: true when it goes into the log, which makes it the last logged.
  // `match_offset` is where in the song the request's sound began, when the service said.
  bool log_if_new(std::string_view title, std::string_view artist,
                  std::optional<double> match_offset = std::nullopt);

  // Figures for tests: requests sent and the last changes the detector found.
  [[nodiscard]] int requests() const { return budget_.requests(); }
  [[nodiscard]] const std::vector<double>& changes() const { return segments_.changes(); }
  [[nodiscard]] double last_change_novelty() const { return segments_.last_change_novelty(); }

 private:
  Spending spending() const;
  bool whole_songs() const;
  std::optional<double> typical_play() const;
  std::optional<double> shortest_play() const;
  std::optional<double> unlike_since() const;
  bool coverage_due() const;
  void judge_resumed_music();
  // The request taken now: what it sends, its holds over.
  double sent();

  SongSegments segments_;
  RequestBudget budget_;
  SongLog log_;
  double now_ = 0;
  // The request taken last: when, and how many seconds it sent.
  double request_at_ = 0;
  double request_window_ = 0;
  // The song found last and where on the clock it began (from the match offset), if known.
  std::string heard_song_;
  std::optional<double> heard_song_start_;
  // Where on the clock the song believed to be playing now began, when a request found it
  // with its offset and nothing has changed since.
  std::optional<double> playing_start_;
  // The playing song's start when the music last dipped into silence.
  std::optional<double> paused_song_start_;
  // Music back after a longer pause, whose sound decides whether it is the song paused (the
  // song's start): no request until it has played long enough to tell.
  std::optional<double> resumed_at_;
  double resumed_song_start_ = 0;
  bool held_for_speech_ = false;  // a request wanted was held back while speech played
  std::optional<double> held_since_;  // the first moment the request due was held
  bool send_held_ = false;  // the music ended with a request held for speech: it goes after a short pause
  double music_ended_at_ = 0;
  std::optional<double> pending_start_;  // a start of the song heard that a second answer must confirm
  // The lengths of the last plays whose start and the next play's start were both found.
  std::deque<double> play_lengths_;
  // Where each song showed sections of its own, and the change the request taken last was for.
  SongSections sections_;
  std::optional<double> asked_for_change_at_;
  // The same for sound unlike the song: where a check found it playing on, and since when the
  // sound was unlike it when the check taken last was made.
  SongSections unlike_places_;
  std::optional<double> checked_unlike_since_;
  int checks_in_song_ = 0;  // coverage requests that found that song playing on
  int unanswered_checks_ = 0;  // coverage requests since the last new song that found nothing new
  bool checking_ = false;      // the request wanted is a coverage request
};

}  // namespace sonarel::listening

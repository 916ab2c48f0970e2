#pragma once

// Where music starts and stops in the sound, and where one song probably gives way to the
// next: the part of keeping listening that reads the half-second steps. It keeps what the
// decision of ask_rules.h needs (where the found song began, whether a section raised its
// bar, whether the service knew what played) and takes each change that decision calls the
// next song. Times are on the policy's clock, in seconds.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "listening/ask_rules.h"
#include "listening/song_change_detector.h"
#include "listening/song_memory.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

// How the changes are judged now, from the hour's budget and the plays found.
struct ChangeJudging {
  Spending spending;
  bool whole_songs = false;
  // The shortest of the last plays found, when any is known.
  std::optional<double> shortest_play;
};

class SongSegments {
 public:
  // Below this a step is silence.
  static constexpr double kSilenceDb = -50.0;
  // Silent steps that end a stretch of music (1 s), and that part a song from itself (10 s).
  static constexpr int kGapSteps = 2;
  static constexpr int kLongSilenceSteps = 20;
  static constexpr double kSettleSeconds = AskRules::kSettleSeconds;
  static constexpr std::size_t kChangesKept = 64;

  // A change followed by a fade (the level kDipDb or more below the music's before it) is a
  // song ending: its successor starts where the level comes back to within kBackDb of the
  // music before, and the request waits for it (kDipWait at most).
  static constexpr double kDipDb = 12.0;
  static constexpr double kBackDb = 8.0;
  static constexpr double kDipWait = 15.0;
  static constexpr double kLevelBefore = SongChangeDetector::kSideSeconds;
  static constexpr std::size_t kLevelsKept = 80;  // 40 s: the detector's delay and the music before

  // Speech alone (a presenter, the news): the mean level spread of the last kSpeechSteps
  // reaches kSpeechSpread, and it lasts until that mean falls below kSpeechEndSpread.
  static constexpr std::size_t kSpeechSteps = 6;
  static constexpr double kSpeechSpread = 9.5;
  static constexpr double kSpeechEndSpread = 8.0;
  // A step holding a gap of digital silence (an edit, a pause between words) spreads 20-30 dB
  // whatever plays around it: it counts this much at most.
  static constexpr double kSpreadCap = 16.0;
  // What one step brought.
  struct News {
    bool music_started = false;  // after silence, or after sound that was lost
    bool music_ended = false;    // silence long enough to end it
    bool song_changed = false;   // segment_start() is the new song's start
    bool long_silence = false;   // silent long enough that the same song again is another play
    double pause = 0;            // with music_started: the seconds of silence before it (0 after lost sound)
  };

  // The next step, which began at `step_start`. `sections`: where the found song showed sections
  // of its own in earlier plays (seconds into it), read during this step only.
  News add_step(const SoundFeatures& step, double step_start, const ChangeJudging& judging = {},
                std::span<const double> sections = {});

  // A stretch of sound that was never heard (a machine asleep, a device reopened, a reader
  // that fell behind) ends at `resume_at`: whatever played before is no longer known. It is
  // not silence, and the next music is taken as a new start.
  void lose(double resume_at);

  // The service heard the song that was playing before the last change, at the place in it
  // where it would be had no other song started: that change was a section of the song. Changes
  // must now be stronger than it (AskRules::kBarRaise) until the next song or the next silence.
  void confirm_no_change();
  // The service heard another song: changes are judged afresh. `began_at`, when known, is
  // where on the clock that song began (from where in it the service matched the sound).
  void start_song(std::optional<double> began_at);
  // The service found no song in what plays since the segment's start; the next change
  // there may be weaker. Once per stretch of unknown sound (until a song is found or music
  // starts after silence).
  void nothing_known();
  // The song playing began at `at` (the service matched it again).
  void song_began_at(double at) { song_start_ = at; }

  // Whether the sound from `at` on (SongMemory's stretch) already played in the song that began
  // at `since`: a passage of that song coming back.
  [[nodiscard]] bool comes_back(double at, double since) const { return memory_.comes_back(at, since); }

  // Since when the sound has been unlike anything the found song played (AskRules::kUnlikeRepeats),
  // while it still is: none while it is like it, or no found song's start is known.
  [[nodiscard]] std::optional<double> unlike_since() const { return unlike_since_; }

  // How long a found song's quiet part lasts, as judged last.
  [[nodiscard]] double quiet_part() const { return listening::quiet_part(judging_.shortest_play); }

  // Moves the current segment's start to `at` if it is later: a request after a long song
  // sends only the newest sound.
  void start_segment_no_earlier_than(double at);

  [[nodiscard]] bool in_music() const { return in_music_; }
  // While a change taken fades out and the next song's level has not come back.
  [[nodiscard]] bool awaiting_fade() const { return awaited_level_.has_value(); }
  // Where on the clock the speech playing now began, while the sound is speech alone.
  [[nodiscard]] std::optional<double> speech_since() const { return speech_since_; }
  [[nodiscard]] double music_start() const { return music_start_; }
  [[nodiscard]] double segment_start() const { return segment_start_; }
  // The last changes found, oldest first (figures for tests and the offline benchmark).
  [[nodiscard]] const std::vector<double>& changes() const { return changes_; }
  [[nodiscard]] double last_change_novelty() const { return last_change_novelty_; }

 private:
  // Whether the sound is speech alone, from the level spread of the steps.
  void follow_speech(const SoundFeatures& step, double step_start);
  // Whether the change the detector found at `at` is the next song, given where the found song
  // showed sections before.
  bool is_next_song(const SongChangeDetector::Change& change, double at, std::span<const double> sections);
  // A change just taken at `change_at`: when the music faded after it, the next song starts
  // where the level comes back.
  void follow_fade(double change_at);
  // Whether the sound up to `now` is unlike the found song.
  void follow_likeness(double now);

  SongChangeDetector detector_{AskRules::kAfterUnknownBar};
  ChangeJudging judging_;
  SongMemory memory_;
  std::deque<double> spreads_;  // the level spreads of the last steps of sound
  std::optional<double> speech_since_;
  double detector_origin_ = 0;  // the clock at the detector's first step
  int silent_steps_ = 0;
  bool in_music_ = false;
  double music_start_ = 0;
  double segment_start_ = 0;  // the music's start or its latest change
  double raised_ = 0;  // the bar a section of the song raised (0: none shown)
  double last_change_novelty_ = 0;
  bool after_unknown_ = false;       // the next change may reach only AskRules::kAfterUnknownBar
  bool unknown_seen_ = false;        // nothing_known() was used in this stretch
  std::optional<double> song_start_;  // where the song playing began, when the service said
  std::optional<double> unlike_since_;  // since when the sound has been unlike the found song
  std::deque<double> levels_;         // the loudness of the last steps, newest last
  double levels_end_ = 0;             // the clock at the end of the newest of them
  std::optional<double> awaited_level_;  // after a change into a fade: the level that ends it
  double dip_until_ = 0;
  int comes_back_in_row_ = 0;  // changes passed over in a row as a passage coming back
  std::vector<double> changes_;
};

}  // namespace sonarel::listening

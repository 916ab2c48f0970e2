#pragma once

// When keeping listening asks the service, decided from the sound alone so that a song
// costs about one request: never during silence; once music has played 8 s after
// silence; 8 s after the sound changed as from one song to the next; after 6 minutes of
// music without a request. Unanswered triggers are retried after 15, 30, 60 and 120 s.
// A budget bounds it all: 15 s between requests at least, 30 an hour at most, and a
// service that asks to wait is waited for. Found songs are logged once: the same song
// again is logged only after long silence or another song.
//
// The policy's clock is the sound itself: each step it is given is kFeatureStepSeconds.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "listening/attempts.h"
#include "listening/song_change_detector.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

class KeepListeningPolicy {
 public:
  // Below this a step is silence.
  static constexpr double kSilenceDb = -50.0;
  // Silent steps that end a stretch of music (1 s), and that part a song from itself (10 s).
  static constexpr int kGapSteps = 2;
  static constexpr int kLongSilenceSteps = 20;
  static constexpr double kMusicBeforeRequest = 8.0;
  // A change within this of the music's start or of the last change is not another song.
  static constexpr double kShortestSegment = 20.0;
  static constexpr double kSafetyInterval = 360.0;
  static constexpr std::array<double, 4> kRetryDelays{15.0, 30.0, 60.0, 120.0};
  static constexpr double kMinRequestGap = 15.0;
  static constexpr std::size_t kRequestsPerHour = 30;
  static constexpr double kWindow = 12.0;
  // Backing off from a service that asked to wait without saying how long.
  static constexpr double kFirstBackoff = 60.0;
  static constexpr double kLongestWait = 900.0;

  // `jitter` gives a number in [0, 1) to spread the back-off.
  explicit KeepListeningPolicy(std::function<double()> jitter);

  // One more step of sound, in recording order.
  void add_step(const SoundFeatures& step);
  // Sound that was never heard (the device opened again, the machine slept, the reader
  // fell behind): what plays after it may be the same song or another. It is neither
  // silence nor long silence, and takes no time on the policy's clock.
  void lose();
  // Seconds of sound seen so far: the policy's clock.
  [[nodiscard]] double now() const { return now_; }

  // When a request is due now, how many of the newest seconds to send; the request then
  // counts as sent.
  std::optional<double> take_request();
  // The answer to the request taken last (a failure is retried like no match). For asked_to_wait, `retry_after` is what the
  // service said, in seconds. Returns the seconds to wait when the user should be told
  // (the first time the service asks in a row), none otherwise.
  std::optional<double> answer(AnswerKind kind, std::optional<double> retry_after = std::nullopt);
  // For a found song: true when it goes into the log, which makes it the last logged.
  bool log_if_new(std::string_view title, std::string_view artist);

  // Figures for tests: requests sent and the last changes the detector found.
  static constexpr std::size_t kChangesKept = 64;
  [[nodiscard]] int requests() const { return requests_; }
  [[nodiscard]] const std::vector<double>& changes() const { return changes_; }

 private:
  void schedule_retry();

  std::function<double()> jitter_;
  SongChangeDetector detector_;
  double now_ = 0;
  int silent_steps_ = 0;
  bool in_music_ = false;
  double music_start_ = 0;
  double segment_start_ = 0;  // the music's start or its latest change
  std::optional<double> due_at_;
  std::size_t retries_ = 0;
  std::optional<double> last_request_at_;
  std::deque<double> request_times_;  // within the last hour
  double wait_until_ = 0;
  int waits_in_a_row_ = 0;
  std::string last_logged_;
  bool parted_since_log_ = false;  // long silence since the last logged song
  int requests_ = 0;
  std::vector<double> changes_;
};

// Title and artist as the log compares them: trimmed, inner white space collapsed to one
// space, ASCII letters lower case.
std::string song_key(std::string_view title, std::string_view artist);

}  // namespace sonarel::listening

#pragma once

// The sound of the song playing, kept so that a change inside it can be told from the next
// song: songs come back to their own sections (a chorus, a theme after a bridge), and the
// next song does not sound like what the last one played minutes before. Each step's shape
// is kept for the longest song; a change is compared, over kCompared of its sound, with
// every stretch of the song before it, both seen against their common mean so that what
// all of the song shares does not count.

#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "listening/ask_rules.h"
#include "listening/song_change_detector.h"
#include "listening/sound_features.h"

namespace sonarel::listening {

class SongMemory {
 public:
  static constexpr double kKeptSeconds = AskRules::kLongestSong;
  // The sound after a change that is compared: from kSettle after it (past the blend of a
  // crossfade), kCompared long.
  static constexpr double kSettle = 1.0;
  static constexpr double kCompared = 8.0;
  // The song before the change ends this long before it (the detector's side holds it).
  static constexpr double kBefore = SongChangeDetector::kSideSeconds;
  // The sound after the change comes back when some stretch before it is at least this
  // similar to it, and kRatio times as similar as its own steps are to each other.
  static constexpr double kSimilar = 0.4;
  static constexpr double kRatio = 1.4;
  // A stretch this similar comes back whatever the steps after the change are among themselves.
  static constexpr double kSame = 0.85;
  // Sound whose own steps are hardly alike (noise, a blend) is compared as if they were this
  // alike; what repeats() says lies in kRepeatsRange, from sound unlike anything the song
  // played to a passage twice as like the song before as like itself.
  static constexpr double kLeastOwn = 0.05;
  static constexpr std::pair<double, double> kRepeatsRange{-1.0, 2.0};

  // The next step, which began at `step_start` on the policy's clock.
  void add(const SoundFeatures& step, double step_start);
  // Whatever played before is forgotten (a stretch that was never heard).
  void clear() { shapes_.clear(); }

  // How alike some sound is to a song before it.
  struct Likeness {
    double best;  // of the stretch most like the sound after the change
    double own;   // of the sound's own steps among themselves
    // Whether that sound already played in the song: a passage of it coming back.
    [[nodiscard]] bool comes_back() const;
    // How alike it is to the stretch most like it, against how alike its own steps are:
    // about 1 or more for a passage the song played before, well under for sound it never
    // played (in kRepeatsRange).
    [[nodiscard]] double repeats() const;
  };
  // How the kCompared of sound from `change_at` + kSettle compares with the song between
  // `since` (its start) and `change_at` - `before`; none while the sound is not all there.
  [[nodiscard]] std::optional<Likeness> likeness(double change_at, double since, double before = kBefore) const;
  // Whether that sound comes back (false while it is not all there).
  [[nodiscard]] bool comes_back(double change_at, double since) const;

 private:
  std::deque<std::array<float, kShapeSize>> shapes_;
  double first_start_ = 0;  // the clock at the start of shapes_.front()
};

}  // namespace sonarel::listening

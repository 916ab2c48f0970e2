#pragma once

// Where one song probably gives way to another, from the sound alone: Foote's novelty
// over the self-similarity of the half-second steps. Each step's shape is first measured
// against the spread of the last two minutes (every dimension standardised), so that what
// sets a stretch apart counts rather than what all the music shares. At each step the
// kernel compares the kHalfWidth steps before it with the kHalfWidth steps after it: high
// similarity within each side and low similarity across gives a high novelty. A change is
// a peak of the novelty at the threshold or above that no higher value follows within kPeakReach
// steps.
//
// The detector reports every such peak with its strength; SongSegments decides which are
// songs. The sizes come from a radio-like mix of rock songs run offline by
// bench/keep_listening_sim; the bars that judge the peaks, from mixes of other genres
// (bench/keep_listening_mixes).

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "listening/sound_features.h"

namespace sonarel::listening {

class SongChangeDetector {
 public:
  static constexpr std::size_t kHalfWidth = 20;  // 10 s on each side
  // The seconds on each side: a change is seen this long after it, with this much of the sound
  // before it on the side before.
  static constexpr double kSideSeconds = static_cast<double>(kHalfWidth) * kFeatureStepSeconds;
  static constexpr std::size_t kPeakReach = 6;   // 3 s: the same change is not reported twice

  // A change: the number of its step, and how strong it was (its novelty).
  struct Change {
    std::uint64_t step;
    double novelty;
  };

  // Changes of at least `threshold` novelty are reported.
  explicit SongChangeDetector(double threshold) : threshold_(threshold) {}

  // Takes the next step (numbered from 0 in the order given). Returns the change found at an
  // earlier step, kHalfWidth + kPeakReach steps back at most.
  std::optional<Change> add(const SoundFeatures& step);

  // The novelty of the steps whose both sides are complete, oldest first (for figures).
  [[nodiscard]] const std::deque<double>& recent_novelty() const { return novelty_; }

 private:
  double novelty_at_centre() const;

  double threshold_;
  std::array<double, kShapeSize> mean_{};
  std::array<double, kShapeSize> variance_{};
  std::uint64_t seen_ = 0;
  std::deque<std::array<float, kShapeSize>> shapes_;  // the last 2 * kHalfWidth steps
  std::deque<double> novelty_;                          // of steps novelty_start_ on
  std::uint64_t steps_ = 0;                             // steps added
  std::uint64_t novelty_start_ = 0;                     // the step of novelty_.front()
  std::optional<std::uint64_t> last_change_;
};

}  // namespace sonarel::listening

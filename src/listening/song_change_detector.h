#pragma once

// Where one song probably gives way to another, from the sound alone: Foote's novelty
// over the self-similarity of the half-second steps. At each step the kernel compares
// the kHalfWidth steps before it with the kHalfWidth steps after it: high similarity
// within each side and low similarity across gives a high novelty. A change is a peak
// of the novelty above a threshold that no higher value follows within kPeakReach steps.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "listening/sound_features.h"

namespace sonarel::listening {

class SongChangeDetector {
 public:
  static constexpr std::size_t kHalfWidth = 16;  // 8 s on each side
  static constexpr std::size_t kPeakReach = 6;   // 3 s: the same change is not reported twice
  // Novelty ranges over 0..4; a song change scores well above what one song does
  // (figures in bench/keep_listening).
  static constexpr double kThreshold = 0.35;

  explicit SongChangeDetector(double threshold = kThreshold) : threshold_(threshold) {}

  // Takes the next step (numbered from 0 in the order given). Returns the number of an
  // earlier step where a change was found, kHalfWidth + kPeakReach steps back at most.
  std::optional<std::uint64_t> add(const SoundFeatures& step);

  // The novelty of the steps whose both sides are complete, oldest first (for figures).
  [[nodiscard]] const std::deque<double>& recent_novelty() const { return novelty_; }

 private:
  double novelty_at_centre() const;

  double threshold_;
  std::deque<std::array<float, kShapeSize>> shapes_;  // the last 2 * kHalfWidth steps
  std::deque<double> novelty_;                          // of steps novelty_start_ on
  std::uint64_t steps_ = 0;                             // steps added
  std::uint64_t novelty_start_ = 0;                     // the step of novelty_.front()
  std::optional<std::uint64_t> last_change_;
};

}  // namespace sonarel::listening

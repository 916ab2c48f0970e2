#include "listening/song_change_detector.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sonarel::listening {

double SongChangeDetector::novelty_at_centre() const {
  // shapes_[0 .. L) before the centre, shapes_[L .. 2L) from it on.
  constexpr std::size_t L = kHalfWidth;
  double within = 0;
  double across = 0;
  for (std::size_t i = 0; i < 2 * L; ++i) {
    for (std::size_t j = i + 1; j < 2 * L; ++j) {
      const double s = similarity(shapes_[i], shapes_[j]);
      if ((i < L) == (j < L)) {
        within += s;
      } else {
        across += s;
      }
    }
  }
  // Means over the unordered pairs of each kind: L(L-1)/2 on each side, L*L across.
  const double within_pairs = static_cast<double>(L * (L - 1));
  const double across_pairs = static_cast<double>(L * L);
  return 2.0 * (within / within_pairs - across / across_pairs);
}

std::optional<SongChangeDetector::Change> SongChangeDetector::add(const SoundFeatures& step) {
  // Each dimension against its own recent spread: what sets this stretch of music apart
  // from the last minutes counts, not what all of it shares.
  const double rate = 1.0 / static_cast<double>(std::min<std::uint64_t>(++seen_, 240));
  std::array<float, kShapeSize> standard{};
  for (std::size_t d = 0; d < kShapeSize; ++d) {
    const double x = step.shape[d];
    const double delta = x - mean_[d];
    mean_[d] += rate * delta;
    variance_[d] += rate * (delta * (x - mean_[d]) - variance_[d]);
    standard[d] = static_cast<float>((x - mean_[d]) / std::sqrt(variance_[d] + 1e-4));
  }
  float norm = std::sqrt(std::inner_product(standard.begin(), standard.end(), standard.begin(), 0.0f));
  if (norm > 0) for (float& v : standard) v /= norm;
  shapes_.push_back(standard);
  ++steps_;
  if (shapes_.size() > 2 * kHalfWidth) shapes_.pop_front();
  if (shapes_.size() < 2 * kHalfWidth) return std::nullopt;

  // The centre is the first step after the kernel's first half.
  const std::uint64_t centre = steps_ - kHalfWidth;
  if (novelty_.empty()) novelty_start_ = centre;
  novelty_.push_back(novelty_at_centre());
  while (novelty_.size() > 2 * kPeakReach + 1) {
    novelty_.pop_front();
    ++novelty_start_;
  }
  if (novelty_.size() < 2 * kPeakReach + 1) return std::nullopt;

  // The middle of the kept values is a change when it is the highest of them all.
  const std::uint64_t candidate = novelty_start_ + kPeakReach;
  const double value = novelty_[kPeakReach];
  if (value < threshold_) return std::nullopt;
  for (std::size_t i = 0; i < novelty_.size(); ++i) {
    if (i == kPeakReach) continue;
    // Ties go to the earlier step.
    if (novelty_[i] > value || (i < kPeakReach && novelty_[i] == value)) return std::nullopt;
  }
  if (last_change_ && candidate - *last_change_ <= kPeakReach) return std::nullopt;
  last_change_ = candidate;
  return Change{candidate, value};
}

}  // namespace sonarel::listening

/*
 * Keeps a rolling run of step shapes and measures whether the sound after a change repeats an
 * earlier passage. add() extends the run; likeness() turns clock times into positions in it, then
 * yields the best earlier match and the sound's own self-similarity, from which comes_back() and
 * repeats() judge.
 */
#include "listening/song_memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonarel::listening {
namespace {

using Shape = std::array<float, kShapeSize>;

std::size_t steps_in(double seconds) { return static_cast<std::size_t>(std::lround(seconds / kFeatureStepSeconds)); }

}  // namespace

// Only the first step's time is stored and later ones are taken to follow without a gap, so
// clear() must come before sound resumes after one.
void SongMemory::add(const SoundFeatures& step, double step_start) {
  if (shapes_.empty()) first_start_ = step_start;
  shapes_.push_back(step.shape);
  if (shapes_.size() > steps_in(kKeptSeconds)) {
    shapes_.pop_front();
    first_start_ += kFeatureStepSeconds;
  }
}

// With own at 0.3 a best of 0.45 passes, as 1.4 * 0.3 = 0.42; with own at 0.4 it fails, as 0.56 is
// needed.
bool SongMemory::Likeness::comes_back() const { return best >= kSame || (best >= kSimilar && best >= kRatio * own); }

double SongMemory::Likeness::repeats() const {
  // The floor keeps a zero or negative own from blowing up or flipping the ratio.
  return std::clamp(best / std::max(own, kLeastOwn), kRepeatsRange.first, kRepeatsRange.second);
}

bool SongMemory::comes_back(double change_at, double since) const {
  const auto alike = likeness(change_at, since);
  return alike && alike->comes_back();
}

std::optional<SongMemory::Likeness> SongMemory::likeness(double change_at, double since, double before) const {
  const auto index = [&](double at) { return static_cast<long>(std::lround((at - first_start_) / kFeatureStepSeconds)); };
  const long compared = static_cast<long>(steps_in(kCompared));
  const long after = index(change_at + kSettle);
  const long from = std::max(0L, index(since));
  const long until = index(change_at - before);  // the last stretch compared ends here
  // Half-second steps make compared 16, so the sound after the change and the song before it each
  // need 16 kept steps.
  if (after + compared > static_cast<long>(shapes_.size()) || until - from < compared) return std::nullopt;

  // Every step from the song's start to the end of the sound compared, without their mean.
  Shape mean{};
  for (long i = from; i < after + compared; ++i) {
    for (std::size_t d = 0; d < kShapeSize; ++d) mean[d] += shapes_[static_cast<std::size_t>(i)][d];
  }
  for (float& v : mean) v /= static_cast<float>(after + compared - from);
  std::vector<Shape> centred(static_cast<std::size_t>(after + compared - from));
  for (std::size_t k = 0; k < centred.size(); ++k) {
    float norm = 0;
    for (std::size_t d = 0; d < kShapeSize; ++d) {
      centred[k][d] = shapes_[static_cast<std::size_t>(from) + k][d] - mean[d];
      norm += centred[k][d] * centred[k][d];
    }
    norm = std::sqrt(norm);
    // A step equal to the mean stays all zero and counts as similarity 0 to every other.
    if (norm > 0) {
      for (float& v : centred[k]) v /= norm;
    }
  }
  const auto at = [&](long i) -> const Shape& { return centred[static_cast<std::size_t>(i - from)]; };

  // How alike the compared steps are among themselves: the same music held.
  double own = 0;
  int pairs = 0;
  for (long k = 0; k < compared; ++k) {
    for (long l = k + 1; l < compared; ++l, ++pairs) own += similarity(at(after + k), at(after + l));
  }
  own /= pairs;
  // The stretch of the song before that is most like them, step for step.
  double best = -1;
  for (long j = from; j + compared <= until; ++j) {
    double alike = 0;
    for (long k = 0; k < compared; ++k) alike += similarity(at(after + k), at(j + k));
    best = std::max(best, alike / static_cast<double>(compared));
  }
  return Likeness{best, own};
}

}  // namespace sonarel::listening

/*
 * Converts between seconds and 100-nanosecond units, with an upper limit in both directions; 1.5
 * seconds becomes 15 000 000 units.
 */
#include "audio/media_time.h"

#include <algorithm>
#include <cmath>

namespace sonarel::audio {
namespace {

constexpr double kUnitsPerSecond = 10'000'000.0;

}  // namespace

std::int64_t media_time_from_seconds(double seconds) {
  // std::clamp passes NaN through, and llround has no defined result for it.
  if (std::isnan(seconds)) return 0;
  return std::llround(std::clamp(seconds, 0.0, kLongestMediaSeconds) * kUnitsPerSecond);
}

double media_seconds(std::uint64_t hundred_nanoseconds) {
  return std::min(static_cast<double>(hundred_nanoseconds) / kUnitsPerSecond, kLongestMediaSeconds);
}

}  // namespace sonarel::audio

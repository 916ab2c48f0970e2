#pragma once

// Media Foundation's times: 100-nanosecond units in a signed 64-bit integer. A file's
// header may declare any length, so every conversion from seconds is clamped to a range
// far beyond any real recording and far inside the integer's (about 9.2e11 s).

#include <cstdint>

namespace sonarel::audio {

// About 31 years.
inline constexpr double kLongestMediaSeconds = 1e9;

// `seconds` in 100-nanosecond units, clamped to [0, kLongestMediaSeconds]; NaN is 0.
std::int64_t media_time_from_seconds(double seconds);

// A declared length in 100-nanosecond units, in seconds, at most kLongestMediaSeconds.
double media_seconds(std::uint64_t hundred_nanoseconds);

}  // namespace sonarel::audio

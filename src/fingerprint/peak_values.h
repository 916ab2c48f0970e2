#pragma once

// The numbers recorded for one spectral peak: quantised log magnitude, interpolated fine bin and
// frequency band. Floats become integers only through the saturating rules below, never by a
// plain cast (which is undefined for NaN, infinities and out-of-range values).

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "fingerprint/signature.h"

namespace sonarel::fingerprint {

inline constexpr float kLogFloor = 0.015625f;         // 1/64, applied to the logarithm
inline constexpr float kLogScale = 1477.3f;           // 0x44B8A99A
inline constexpr float kLogOffset = 6144.0f;
inline constexpr float kInterpolationScale = 32.0f;   // half of the 64 fine steps of a bin

// L(v) = max(ln v, 1/64) * 1477.3 + 6144 in single precision.
inline float log_magnitude(float power) {
  const float ln = std::log(power);
  return (ln < kLogFloor ? kLogFloor : ln) * kLogScale + kLogOffset;
}

// Truncation toward zero; NaN gives 0, values beyond the range give its ends.
inline std::int32_t saturating_int32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Clamped to 0..65535, then truncated toward zero; NaN gives 0.
inline std::uint16_t quantised_magnitude(float log_mag) {
  if (!(log_mag > 0.0f)) return 0;  // also NaN
  if (log_mag >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(log_mag);
}

// Parabolic interpolation of the log magnitudes around bin `bin`, in 1/64 bin, low 16 bits.
inline std::uint16_t fine_bin_of(std::uint32_t bin, float mag, float before, float after) {
  const float denominator = ((mag + mag) - before) - after;
  const float v = ((after - before) * kInterpolationScale) / denominator;
  const std::uint32_t fine = bin * 64u + static_cast<std::uint32_t>(saturating_int32(v));
  return static_cast<std::uint16_t>(fine & 0xFFFFu);
}

// Frequency in whole Hz of a fine bin: fine_bin * 16000 / 2 / 1024 / 64, rounded down.
inline std::uint32_t frequency_of(std::uint16_t fine_bin) {
  return (static_cast<std::uint32_t>(fine_bin) * 125u) >> 10;
}

// The band of a frequency in Hz, or nothing outside 250..5500.
inline std::optional<Band> band_of_frequency(std::uint32_t hz) {
  if (hz < 250) return std::nullopt;
  if (hz < 520) return Band::Low;
  if (hz < 1450) return Band::LowMid;
  if (hz < 3500) return Band::HighMid;
  if (hz <= 5500) return Band::High;
  return std::nullopt;
}

}  // namespace sonarel::fingerprint

#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace sonarel::fingerprint {

enum class Band : std::uint8_t { Low = 0, LowMid = 1, HighMid = 2, High = 3 };

struct Peak {
  std::uint32_t frame = 0;
  std::uint16_t magnitude = 0;
  std::uint16_t fine_bin = 0;

  friend bool operator==(const Peak&, const Peak&) = default;
};

// The fingerprint of one run of samples. A band is present only with at least one peak.
struct Signature {
  std::map<Band, std::vector<Peak>> bands;
  std::uint32_t sample_rate = 16000;
  std::uint32_t sample_count = 0;

  friend bool operator==(const Signature&, const Signature&) = default;
};

}  // namespace sonarel::fingerprint

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonarel::audio {

inline constexpr double kSampleRate = 16000.0;

// Samples recorded so far, in capture order. The capture thread appends; readers copy.
struct SampleBuffer {
  std::mutex mutex;
  std::vector<std::int16_t> samples;
};

// The text the capture thread leaves when it ends with an error.
struct FailureSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};

}  // namespace sonarel::audio

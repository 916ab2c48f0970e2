#pragma once

#include <cstdint>
#include <span>

#include "recognition/outcome.h"

namespace sonarel::recognition {

// One recognition attempt of the program: the real HTTPS client, the system clock and
// random source, a 15-second limit. Defined in the Windows build.
RecognitionOutcome recognize(std::span<const std::int16_t> samples);

}  // namespace sonarel::recognition

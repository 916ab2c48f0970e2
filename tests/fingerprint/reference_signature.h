#pragma once

#include <cstdint>
#include <span>

#include "fingerprint/signature.h"

namespace sonarel::fingerprint::testing {

// A second, deliberately plain implementation of the peak extraction: a shifting sample window,
// a double-precision DFT by its definition (rounded to f32 once per value), and every step of
// the algorithm written out literally. Slow; used only to check compute_signature.
Signature reference_signature(std::span<const std::int16_t> samples);

}  // namespace sonarel::fingerprint::testing

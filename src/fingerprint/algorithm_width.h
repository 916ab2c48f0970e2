#pragma once

#include <cstdint>
#include <span>

#include "fingerprint/signature.h"

namespace sonarel::fingerprint {

// The vector width of the per-frame loops: `widest` uses 8-float vectors where the processor has
// AVX, `narrow` always 4-float ones. Both give the same Signature bit for bit.
enum class VectorWidth { widest, narrow };

// compute_signature with a chosen width (compute_signature itself uses the widest).
Signature compute_signature(std::span<const std::int16_t> samples, VectorWidth width);

}  // namespace sonarel::fingerprint

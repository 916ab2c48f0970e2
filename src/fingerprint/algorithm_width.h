#pragma once

#include <cstdint>
#include <span>

#include "fingerprint/kernels.h"
#include "fingerprint/signature.h"

namespace sonarel::fingerprint {

// compute_signature with a chosen width (compute_signature itself uses the widest); both
// widths give the same Signature bit for bit.
Signature compute_signature(std::span<const std::int16_t> samples, VectorWidth width);

}  // namespace sonarel::fingerprint

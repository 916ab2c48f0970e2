#pragma once

#include <cstdint>
#include <span>

#include "fingerprint/signature.h"

namespace sonarel::fingerprint {

// Spectral peaks of 16 kHz mono samples. Pure and deterministic; never fails.
Signature compute_signature(std::span<const std::int16_t> samples);

}  // namespace sonarel::fingerprint

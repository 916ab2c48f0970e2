#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "recognition/clock.h"
#include "recognition/https_client.h"
#include "recognition/outcome.h"
#include "recognition/random_source.h"

namespace sonarel::recognition {

// One recognition attempt over the given seams: fingerprint, request, answer.
RecognitionOutcome recognize_with(std::span<const std::int16_t> samples, HttpsClient& client, const Clock& clock,
                                  RandomSource& random, std::chrono::milliseconds deadline,
                                  const std::function<std::string()>& recognized_now);

// The same, with a found song stamped by the local wall clock.
RecognitionOutcome recognize_with(std::span<const std::int16_t> samples, HttpsClient& client, const Clock& clock,
                                  RandomSource& random, std::chrono::milliseconds deadline);

}  // namespace sonarel::recognition

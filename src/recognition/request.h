#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fingerprint/signature.h"
#include "recognition/clock.h"
#include "recognition/https_client.h"
#include "recognition/random_source.h"

namespace sonarel::recognition {

// Length of the signed audio in milliseconds, computed in single precision and converted
// with saturation (NaN and negatives give 0, 2^32 and above give 4294967295).
std::uint32_t samplems(const fingerprint::Signature& signature);

// Whole milliseconds since 1970-01-01 UTC; 0 for a clock that stands before 1970.
std::uint64_t epoch_milliseconds(std::chrono::system_clock::time_point now);

// The pretty-printed JSON body (two-space indentation, no final line feed).
std::string request_body(std::uint32_t samplems, std::string_view signature_uri, std::uint64_t timestamp);

// A version-4 UUID in upper-case 8-4-4-4-12 form, from 16 random bytes.
std::string uuid_v4_text(std::array<std::uint8_t, 16> random_bytes);
std::string new_uuid_v4(RandomSource& random);

std::string request_url(std::string_view host, std::string_view first_id, std::string_view second_id);

std::vector<std::pair<std::string, std::string>> request_headers();

inline constexpr std::string_view kRequestContentType = "application/json; charset=utf-8";

// Fingerprints the samples and builds the whole request of one attempt, with new identifiers.
HttpsRequest build_request(std::span<const std::int16_t> samples, const Clock& clock, RandomSource& random);

}  // namespace sonarel::recognition

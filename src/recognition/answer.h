#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <functional>
#include <string>

#include "recognition/https_client.h"
#include "recognition/outcome.h"

namespace sonarel::recognition {

// The delay a Retry-After header gives in seconds (its delta-seconds form); none for a
// missing, malformed or date-form header.
std::optional<std::int64_t> retry_after_seconds(const std::optional<std::string>& header);

// The outcome of one answer (or of the client's failure). `recognized_now` gives the
// moment a found song is stamped with; it is called only when a song was found.
RecognitionOutcome read_answer(const std::expected<HttpsResponse, TransportFailure>& answer,
                               const std::function<std::string()>& recognized_now);

}  // namespace sonarel::recognition

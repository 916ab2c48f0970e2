#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "history/track.h"

namespace sonarel::recognition {

struct Found {
  history::Track track;
  // Where in the song the sound sent began, in seconds, when the answer said (its first
  // match's offset).
  std::optional<double> match_offset = std::nullopt;
  friend bool operator==(const Found&, const Found&) = default;
};
struct NoMatch {
  friend bool operator==(const NoMatch&, const NoMatch&) = default;
};
// The service asked to be left alone for a while (HTTP 429 or 503).
struct ServiceWait {
  std::optional<std::int64_t> retry_after_seconds;  // what its Retry-After said, when it said it
  friend bool operator==(const ServiceWait&, const ServiceWait&) = default;
};
struct Failed {
  std::string message;  // finished sentence for the user
  std::optional<ServiceWait> wait = std::nullopt;
  friend bool operator==(const Failed&, const Failed&) = default;
};

// The result of one attempt and of a whole listening run.
using RecognitionOutcome = std::variant<Found, NoMatch, Failed>;

}  // namespace sonarel::recognition

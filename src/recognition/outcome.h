#pragma once

#include <string>
#include <utility>
#include <variant>

#include "history/track.h"

namespace sonarel::recognition {

struct Found {
  history::Track track;
  friend bool operator==(const Found&, const Found&) = default;
};
struct NoMatch {
  friend bool operator==(const NoMatch&, const NoMatch&) = default;
};
struct Failed {
  std::string message;  // finished sentence for the user
  friend bool operator==(const Failed&, const Failed&) = default;
};

// The result of one attempt and of a whole listening run.
using RecognitionOutcome = std::variant<Found, NoMatch, Failed>;

}  // namespace sonarel::recognition

#pragma once

// Whether the service answers, as keeping listening tells the user: after two failed
// requests in a row (no connection, TLS, an error answer) it says once that the service
// cannot be reached and that listening goes on; when an answer comes again, it says so
// once. A service that asks to wait has its own notice and changes neither.

#include <optional>
#include <string>

#include "recognition/outcome.h"

namespace sonarel::listening {

class ServiceReach {
 public:
  static constexpr int kFailuresBeforeNotice = 2;

  // Notes one request's outcome; returns the sentence to say now, if any.
  std::optional<std::string> note(const recognition::RecognitionOutcome& outcome);

 private:
  int failures_in_a_row_ = 0;
  bool told_unreachable_ = false;
};

// "Could not reach Shazam: <reason>. Still listening."
std::string unreachable_notice(const recognition::Failed& failure);
inline constexpr std::string_view kAnswersAgainNotice = "Shazam answers again.";

}  // namespace sonarel::listening

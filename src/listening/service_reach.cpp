/*
 * Turns request outcomes into one notice per outage and one per recovery: note() counts the
 * failures and remembers whether the user was told, and unreachable_notice words the reason from
 * the failure's message.
 */
#include "listening/service_reach.h"

#include "recognition/messages.h"

namespace sonarel::listening {

using recognition::Failed;

std::optional<std::string> ServiceReach::note(const recognition::RecognitionOutcome& outcome) {
  const auto* failed = std::get_if<Failed>(&outcome);
  // A request to wait leaves the count as it was: a failure, a wait and another failure still make
  // two in a row.
  if (failed != nullptr && failed->wait) return std::nullopt;
  // No match counts as an answer too, so it ends a row of failures.
  if (failed == nullptr) {
    failures_in_a_row_ = 0;
    if (!told_unreachable_) return std::nullopt;
    told_unreachable_ = false;
    return std::string(kAnswersAgainNotice);
  }
  ++failures_in_a_row_;
  if (told_unreachable_ || failures_in_a_row_ < kFailuresBeforeNotice) return std::nullopt;
  told_unreachable_ = true;
  return unreachable_notice(*failed);
}

std::string unreachable_notice(const Failed& failure) {
  std::string reason;
  if (failure.message == recognition::kUnreachableMessage) {
    reason = "no connection";
  } else if (failure.message == recognition::kNotUnderstoodMessage) {
    reason = "its answers cannot be read";
  } else if (const std::string_view refused = "Shazam refused the request"; failure.message.starts_with(refused)) {
    // "Shazam refused the request (error 500). Try again later." -> "it refused the request (error 500)"
    const std::size_t end = failure.message.find(')');
    reason = "it refused the request" + failure.message.substr(refused.size(), end == std::string::npos
                                                                                   ? std::string::npos
                                                                                   : end + 1 - refused.size());
  } else {
    // Final stops and spaces come off because the sentence below adds its own stop.
    reason = failure.message;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  }
  return "Could not reach Shazam: " + reason + ". Still listening.";
}

}  // namespace sonarel::listening

/*
 * Sorts each recognition outcome into an answer kind and keeps the latest failure's message. An
 * answer that is not a failure clears it, so an early failure followed by no match ends as no
 * match.
 */
#include "listening/attempts.h"

namespace sonarel::listening {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;

AnswerKind Attempts::note(const recognition::RecognitionOutcome& outcome) {
  if (const auto* failed = std::get_if<Failed>(&outcome)) {
    last_error_ = failed->message;
    return failed->wait ? AnswerKind::asked_to_wait : AnswerKind::failed;
  }
  last_error_.reset();
  return std::holds_alternative<Found>(outcome) ? AnswerKind::found : AnswerKind::no_match;
}

recognition::RecognitionOutcome Attempts::without_song() const {
  if (last_error_) return Failed{*last_error_};
  return NoMatch{};
}

}  // namespace sonarel::listening

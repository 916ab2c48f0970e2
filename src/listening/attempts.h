#pragma once

// The bookkeeping of a run's attempts, shared by every kind of run (listening once, a
// file, keeping listening): what each answer was, and what the run reports when no
// attempt found a song.

#include <optional>
#include <string>

#include "recognition/outcome.h"

namespace sonarel::listening {

// What one attempt's answer was.
enum class AnswerKind {
  found,          // a song
  no_match,       // no song
  failed,         // no answer, or a refusal
  asked_to_wait,  // a refusal that asks to come back later (HTTP 429 or 503)
};

class Attempts {
 public:
  // Notes one attempt's outcome and says what it was.
  AnswerKind note(const recognition::RecognitionOutcome& outcome);
  // The run's outcome when it ends without a song: the last attempt's failure when the
  // last attempt failed, no match otherwise.
  [[nodiscard]] recognition::RecognitionOutcome without_song() const;

 private:
  std::optional<std::string> last_error_;
};

}  // namespace sonarel::listening

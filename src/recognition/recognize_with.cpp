/*
 * Runs one attempt in a straight line: the samples become a request, the client posts it, and the
 * reply or transport failure becomes the outcome.
 */
#include "recognition/recognize_with.h"

#include "history/timestamp.h"
#include "recognition/answer.h"
#include "recognition/request.h"

namespace sonarel::recognition {

RecognitionOutcome recognize_with(std::span<const std::int16_t> samples, HttpsClient& client, const Clock& clock,
                                  RandomSource& random, std::chrono::milliseconds deadline,
                                  const std::function<std::string()>& recognized_now) {
  const HttpsRequest request = build_request(samples, clock, random);
  // The deadline covers only the post; fingerprinting has already finished by then.
  return read_answer(client.post(request, deadline), recognized_now);
}

RecognitionOutcome recognize_with(std::span<const std::int16_t> samples, HttpsClient& client, const Clock& clock,
                                  RandomSource& random, std::chrono::milliseconds deadline) {
  // Passed as a function so the time is taken when a song is found, not when the attempt starts.
  return recognize_with(samples, client, clock, random, deadline, [] { return history::local_timestamp(); });
}

}  // namespace sonarel::recognition

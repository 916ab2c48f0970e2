/*
 * Wires the real client, clock and random source into one recognition attempt.
 */
#include "recognition/recognize.h"

#include "recognition/recognize_with.h"
#include "recognition/bcrypt_random.h"
#include "recognition/service.h"
#include "recognition/winhttp_client.h"

namespace sonarel::recognition {

RecognitionOutcome recognize(std::span<const std::int16_t> samples) {
  WinHttpClient client;  // a new client for every attempt
  const SystemClock clock;
  BCryptRandom random;
  // The locals are passed by reference and live until the outcome is returned.
  return recognize_with(samples, client, clock, random, kRequestDeadline);
}

}  // namespace sonarel::recognition

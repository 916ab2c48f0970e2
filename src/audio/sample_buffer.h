#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "audio/sample_ring.h"

namespace sonarel::audio {

inline constexpr double kSampleRate = 16000.0;
// How much of the newest sound a recording holds: more than any attempt sends, with room
// for an attempt that reads while the capture goes on.
inline constexpr double kHeldSeconds = 30.0;

// Samples recorded so far, in capture order: the newest kHeldSeconds of them and the
// count of all. The capture thread appends; readers copy.
struct SampleBuffer {
  std::mutex mutex;
  SampleRing samples{static_cast<std::size_t>(kHeldSeconds * kSampleRate)};
  // The sample count at the latest point where the recording does not join what came
  // before (the device was opened again): the sound around it was never recorded.
  std::optional<std::uint64_t> last_break;
};

// The text the capture thread leaves when it ends with an error.
struct FailureSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};

// What the capture thread has to tell the user, once each.
struct CaptureNote {
  // The name of the endpoint it opened when the system's default moved (or the chosen
  // device came back).
  std::optional<std::string> now_listening_to;
  // The name of the chosen device that was not there, the default recorded in its place.
  std::optional<std::string> missing_choice;
};

// The capture thread's notes between its start and its end, until the reader takes them.
struct CaptureNews {
  std::mutex mutex;
  CaptureNote note;
};

}  // namespace sonarel::audio

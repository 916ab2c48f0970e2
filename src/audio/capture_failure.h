#pragma once

#include <string>

namespace sonarel::audio {

// Why a capture failed, and whether waiting for its device can help.
struct CaptureFailure {
  enum class Kind {
    passing,     // may pass by itself: no device yet, a device removed, the audio service restarting
    blocked,     // Windows does not let this program have the device (for a microphone, its
                 // privacy settings): waiting cannot help, the user must change something
    unanswered,  // the endpoint's driver never returned from a call of an earlier capture: it
                 // is refused until sonarel restarts; another endpoint may still open
  };
  std::string reason;
  Kind kind = Kind::passing;
  friend bool operator==(const CaptureFailure&, const CaptureFailure&) = default;
};

// The reason of a refused endpoint: one whose driver did not return from an earlier call.
inline constexpr const char* kEndpointStuckReason =
    "the device stopped answering earlier and is not opened again; restarting sonarel helps";

}  // namespace sonarel::audio

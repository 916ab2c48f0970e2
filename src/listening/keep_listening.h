#pragma once

// Keeping listening: one capture for as long as the user lets it run, its sound
// described step by step, the service asked only when the policy says so, and every
// newly found song handed on. Portable: the capture, the service and the sleep are the
// loop's environment.

#include <atomic>
#include <functional>
#include <string>

#include "audio/sound_source.h"
#include "history/track.h"
#include "listening/recognition_loop.h"
#include "recognition/outcome.h"

namespace sonarel::listening {

struct KeepListeningEvents {
  // A song newly logged (not the one logged just before it).
  std::function<void(const history::Track&)> logged;
  // A sentence the user should hear once: the service asking to wait, the source that
  // stopped and came back, the device the run moved to.
  std::function<void(const std::string&)> notice;
};

// "The service asked sonarel to wait; listening continues in N minutes." (N at least 1),
// or, for a wait no longer than the gap kept between any two requests (Retry-After: 0),
// "The service asked sonarel to wait a moment; listening continues.".
std::string service_wait_text(double seconds);

// Runs on the calling thread until the stop flag is set or `keep_going` says no; the
// outcome is then NoMatch. A capture that fails or stops answering is let go, the user
// told once (the source's waiting text), and the source opened again with back-off (1, 2,
// 5, 10, then every 30 s) until it records ("Listening again.", or, when the chosen device
// is gone and the default records instead, the sentence that says so). A source that
// cannot be opened at the start is waited for in the same way, the first sentence naming
// the reason ("Could not open the microphone: <reason>. Waiting for it…"). An endpoint
// refused until sonarel restarts (its driver never returned) is said once while waiting.
// A device that Windows refuses (the microphone's privacy settings) ends the run at once,
// at the start or at any reopening, with a Failed outcome of the open failure's sentence.
// A capture that follows
// the system's default to another device says so once, as does a run that starts on the
// default because the chosen device is not connected. `jitter` gives numbers in [0, 1) for
// the policy. The capture has ended (or been let go) when it returns.
recognition::RecognitionOutcome keep_listening(audio::SoundSource source, const std::atomic<bool>& stop_flag,
                                               const std::function<bool()>& keep_going,
                                               const KeepListeningEvents& events, const LoopEnvironment& environment,
                                               const std::function<double()>& jitter);

}  // namespace sonarel::listening

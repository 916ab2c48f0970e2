/*
 * Compares counters between polls to tell a run how its capture is doing. Device changes come
 * first, then resumes, then the recorded total. Whatever explains a silent gap clears the
 * remembered total, so the stuck timer starts afresh.
 */
#include "listening/capture_watch.h"

#include "listening/device_choices.h"
#include "listening/system_sleep.h"

namespace sonarel::listening {

CaptureWatch::CaptureWatch(const LoopEnvironment& environment, audio::SoundSource source)
    : environment_(environment), source_(source) {
  // Both counts start from their present values, so changes made before this run are not reported
  // to it.
  if (environment_.system_sleep) resumes_seen_ = environment_.system_sleep->resumes.load();
  if (environment_.device_changes) device_changes_seen_ = environment_.device_changes->of(source_);
}

// The seen counts stay, so a device change or resume during the reopening is still reported.
void CaptureWatch::restart() {
  last_total_.reset();
  last_check_.reset();
}

CaptureWatch::Verdict CaptureWatch::check(const LoopRecorder& recorder) {
  if (!environment_.now) return Verdict::fine;
  const auto now = environment_.now();
  if (last_check_ && now - *last_check_ >= kUntoldPause) last_total_.reset();
  last_check_ = now;
  if (const auto& changes = environment_.device_changes) {
    if (const std::uint64_t seen = changes->of(source_); seen != device_changes_seen_) {
      device_changes_seen_ = seen;
      last_total_.reset();
      return Verdict::resumed;
    }
  }
  if (const auto& sleep = environment_.system_sleep) {
    if (const std::uint64_t resumes = sleep->resumes.load(); resumes != resumes_seen_) {
      resumes_seen_ = resumes;
      last_total_.reset();
      return Verdict::resumed;
    }
    // Asleep, no sound is expected: the wait starts again when it wakes.
    if (sleep->asleep.load()) {
      last_total_.reset();
      return Verdict::fine;
    }
  }
  const std::uint64_t total = recorder.recorded_samples();
  // A first or different total restarts the timer: one unchanged from second 10 is stuck at second
  // 15.
  if (!last_total_ || *last_total_ != total) {
    last_total_ = total;
    since_ = now;
    return Verdict::fine;
  }
  return now - since_ >= kStuckAfter ? Verdict::stuck : Verdict::fine;
}

}  // namespace sonarel::listening

#pragma once

// The system's sleep and resume heard without a window, for the console's runs: the
// window hears them as WM_POWERBROADCAST, a console process has no window to hear them.

#include <windows.h>

#include <memory>

#include "listening/system_sleep.h"

namespace sonarel::listening {

// Registers with PowerRegisterSuspendResumeNotification (powrprof.dll, loaded at run
// time) for a callback that records suspend and resume in `sleep`; unregisters when
// destroyed. Where the function is missing or refuses, nothing is heard and the capture
// watch still takes a long pause for one.
class SuspendResumeNotification {
 public:
  explicit SuspendResumeNotification(std::shared_ptr<SystemSleep> sleep);
  ~SuspendResumeNotification();
  SuspendResumeNotification(const SuspendResumeNotification&) = delete;
  SuspendResumeNotification& operator=(const SuspendResumeNotification&) = delete;

  [[nodiscard]] bool registered() const { return registration_ != nullptr; }
  // What the system's callback does with one notification (PBT_APMSUSPEND,
  // PBT_APMRESUMEAUTOMATIC; others are ignored).
  static void note(SystemSleep& sleep, ULONG type);

 private:
  // The documented DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS, which the mingw-w64 headers lack;
  // it must stay where it is while registered.
  struct SubscribeParameters {
    ULONG(CALLBACK* callback)(PVOID context, ULONG type, PVOID setting);
    PVOID context;
  };

  std::shared_ptr<SystemSleep> sleep_;
  SubscribeParameters parameters_{};
  HMODULE module_ = nullptr;
  HANDLE registration_ = nullptr;  // HPOWERNOTIFY
};

}  // namespace sonarel::listening

#include "listening/suspend_resume.h"

#include <utility>

namespace sonarel::listening {
namespace {

// The documented flag and signatures (powerbase.h), which the mingw-w64 headers lack.
constexpr DWORD kDeviceNotifyCallback = 2;  // DEVICE_NOTIFY_CALLBACK
using RegisterFunction = DWORD(WINAPI*)(DWORD flags, HANDLE recipient, HANDLE* registration);
using UnregisterFunction = DWORD(WINAPI*)(HANDLE registration);

template <typename Function>
Function resolve(HMODULE module, const char* name) {
  // GetProcAddress gives a generic function pointer; the signature is the documented one.
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

ULONG CALLBACK on_power(PVOID context, ULONG type, PVOID) {
  SuspendResumeNotification::note(*static_cast<SystemSleep*>(context), type);
  return ERROR_SUCCESS;
}

}  // namespace

void SuspendResumeNotification::note(SystemSleep& sleep, ULONG type) {
  // As the window does: every resume brings PBT_APMRESUMEAUTOMATIC; one the user woke adds
  // PBT_APMRESUMESUSPEND, which needs no second opening.
  if (type == PBT_APMSUSPEND) sleep.suspending();
  if (type == PBT_APMRESUMEAUTOMATIC) sleep.resumed();
}

SuspendResumeNotification::SuspendResumeNotification(std::shared_ptr<SystemSleep> sleep) : sleep_(std::move(sleep)) {
  module_ = LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto register_function = resolve<RegisterFunction>(module_, "PowerRegisterSuspendResumeNotification");
  if (register_function == nullptr || !sleep_) return;
  parameters_ = SubscribeParameters{on_power, sleep_.get()};
  HANDLE registration = nullptr;
  if (register_function(kDeviceNotifyCallback, &parameters_, &registration) == ERROR_SUCCESS) {
    registration_ = registration;
  }
}

SuspendResumeNotification::~SuspendResumeNotification() {
  if (registration_ != nullptr) {
    if (const auto unregister = resolve<UnregisterFunction>(module_, "PowerUnregisterSuspendResumeNotification")) {
      unregister(registration_);
    }
  }
  if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace sonarel::listening

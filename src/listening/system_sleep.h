#pragma once

#include <atomic>
#include <cstdint>

namespace sonarel::listening {

// The system's sleep as the window hears of it (WM_POWERBROADCAST) and the runs read
// it: while it sleeps no sound is expected; after each resume the capture opens again.
struct SystemSleep {
  std::atomic<bool> asleep{false};
  std::atomic<std::uint64_t> resumes{0};

  void suspending() { asleep.store(true); }
  void resumed() {
    resumes.fetch_add(1);
    asleep.store(false);
  }
};

}  // namespace sonarel::listening

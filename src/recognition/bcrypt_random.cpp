#include "recognition/bcrypt_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

namespace sonarel::recognition {

void BCryptRandom::fill(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    // Without the system's random source no safe identifier can be made.
    std::fputs("sonarel: the system random number generator failed\n", stderr);
    std::abort();
  }
}

}  // namespace sonarel::recognition

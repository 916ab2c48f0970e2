// Local time on Windows: the system's time zone, not the C runtime's reading of TZ (which
// takes only POSIX-style zone texts and gets a zone name such as Europe/Berlin wrong).

#include <windows.h>

#include "history/timestamp.h"

namespace sonarel::history {

std::string local_timestamp(std::chrono::system_clock::time_point moment) {
  // FILETIME counts 100-nanosecond steps since 1601-01-01 UTC.
  constexpr long long kSeconds1601To1970 = 11644473600LL;
  const long long seconds =
      std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count() + kSeconds1601To1970;
  const unsigned long long ticks = static_cast<unsigned long long>(seconds) * 10000000ULL;
  FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&utc_file, &utc)) return {};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
  return format_timestamp(CivilTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

std::string local_timestamp() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return format_timestamp(CivilTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

}  // namespace sonarel::history

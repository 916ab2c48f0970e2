// Local time on POSIX systems (the native build): the C library follows TZ.

#include <ctime>

#include "history/timestamp.h"

namespace sonarel::history {

std::string local_timestamp(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(moment));
  ::tzset();  // TZ may have changed since the last call
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  return format_timestamp(CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec});
}

std::string local_timestamp() { return local_timestamp(std::chrono::system_clock::now()); }

}  // namespace sonarel::history

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sonarel::history {

// The current local date and time as "%Y-%m-%dT%H:%M:%S".
std::string local_timestamp();

// The same for a given moment, in the computer's time zone.
std::string local_timestamp(std::chrono::system_clock::time_point moment);

// A wall-clock date and time as written in a history record.
struct CivilTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// "%Y-%m-%dT%H:%M:%S" with zero-padded fields.
std::string format_timestamp(const CivilTime& time);
// The whole text read strictly as "%Y-%m-%dT%H:%M:%S": every field at its full width, a
// real calendar date, nothing before or after.
std::optional<CivilTime> parse_timestamp(std::string_view text);

}  // namespace sonarel::history

/*
 * Converts between CivilTime and its 19-character text. Reading checks the length first, then the
 * separators, the digits and finally the ranges, and each step relies on the ones before it.
 * Writing checks nothing, so a time out of range gives a text that does not read back.
 */
#include <cstdio>

#include "history/timestamp.h"

namespace sonarel::history {
namespace {

// 2000 and 2024 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` decimal digits at `at`.
bool read_digits(std::string_view text, std::size_t at, std::size_t width, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    // There is no bounds check here: the caller must have made sure that the text reaches at +
    // width.
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string format_timestamp(const CivilTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

std::optional<CivilTime> parse_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, 19 characters and not one more.
  if (text.size() != 19) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  CivilTime time;
  if (!read_digits(text, 0, 4, time.year) || !read_digits(text, 5, 2, time.month) ||
      !read_digits(text, 8, 2, time.day) || !read_digits(text, 11, 2, time.hour) ||
      !read_digits(text, 14, 2, time.minute) || !read_digits(text, 17, 2, time.second)) {
    return std::nullopt;
  }
  if (time.month < 1 || time.month > 12) return std::nullopt;
  // Needs the month check above. 2023-02-29 is refused, 2024-02-29 passes.
  if (time.day < 1 || time.day > days_in_month(time.year, time.month)) return std::nullopt;
  if (time.hour > 23 || time.minute > 59 || time.second > 60) return std::nullopt;  // 60: a leap second
  return time;
}

}  // namespace sonarel::history

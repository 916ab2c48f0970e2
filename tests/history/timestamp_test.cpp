/*
 * Pins the text form of a timestamp in both directions, then the conversion of a moment to local
 * wall-clock time. In the first table a text is paired with its fields or, if it must be refused,
 * with nullopt; accepted texts must also format back to themselves. The zone table sets TZ for one
 * case at a time, so its expectations do not depend on the machine's own zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "history/timestamp.h"

namespace sonarel::history {
namespace {

TEST(Timestamp, FormatsAndParsesStrictly) {
  struct Case {
    const char* text;
    std::optional<CivilTime> time;
  };
  // 1900 is no leap year but 2000 is, because a century year must divide by 400. Second 60 is
  // accepted, 61 is not. The texts with a leading space and with "+9" have the full 19 characters,
  // so a length check alone would let them through.
  const Case cases[] = {
      {"2025-03-01T09:05:03", CivilTime{2025, 3, 1, 9, 5, 3}},
      {"2024-06-01T18:05:09", CivilTime{2024, 6, 1, 18, 5, 9}},
      {"2024-02-29T23:59:59", CivilTime{2024, 2, 29, 23, 59, 59}},
      {"2000-02-29T00:00:00", CivilTime{2000, 2, 29, 0, 0, 0}},
      {"0999-12-31T00:00:60", CivilTime{999, 12, 31, 0, 0, 60}},
      {"1900-02-29T00:00:00", std::nullopt},
      {"2023-02-29T00:00:00", std::nullopt},
      {"2024-02-30T10:00:00", std::nullopt},
      {"2024-04-31T10:00:00", std::nullopt},
      {"2024-13-01T10:00:00", std::nullopt},
      {"2024-00-01T10:00:00", std::nullopt},
      {"2024-01-00T10:00:00", std::nullopt},
      {"2024-01-01T24:00:00", std::nullopt},
      {"2024-01-01T10:60:00", std::nullopt},
      {"2024-01-01T10:00:61", std::nullopt},
      {"2024-06-01T18:05:09Z", std::nullopt},
      {"2024-06-01T18:05:09.123", std::nullopt},
      {"2024-06-01T18:05:09+01:00", std::nullopt},
      {"2024-06-01 18:05:09", std::nullopt},
      {"2024-6-01T18:05:09", std::nullopt},
      {"2024-06-01T8:05:09", std::nullopt},
      {" 2024-06-01T18:05:0", std::nullopt},
      {"2024-06-01T18:05:+9", std::nullopt},
      {"24-06-01T18:05:09", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_timestamp(c.text), c.time);
    if (c.time) {
      EXPECT_EQ(format_timestamp(*c.time), c.text);
    }
  }
}

TEST(Timestamp, TheCurrentTimeHasTheRecordLayout) {
  const std::string now = local_timestamp();
  EXPECT_TRUE(parse_timestamp(now).has_value()) << now;
}

#ifndef _WIN32
// The C library follows TZ; the Windows build follows the system's zone, tested there.
std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
  const std::chrono::sys_days date = std::chrono::year{year} / month / day;
  return date + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second};
}

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string at once, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
  }
  ~ZoneScope() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Timestamp, ShowsTheLocalWallClock) {
  struct Case {
    const char* zone;
    std::chrono::system_clock::time_point moment;
    const char* expected;
  };
  // A POSIX TZ offset is what local time needs added to reach UTC, so CET-1 is an hour ahead of
  // it. In June summer time adds another: 16:05:09 UTC becomes 18:05:09. EST5 takes five hours off
  // 04:59:59 and lands in the previous year.
  const Case cases[] = {
      {"UTC0", utc(2025, 3, 1, 9, 5, 3), "2025-03-01T09:05:03"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2025, 3, 1, 8, 5, 3), "2025-03-01T09:05:03"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 6, 1, 16, 5, 9), "2024-06-01T18:05:09"},
      {"EST5EDT,M3.2.0,M11.1.0", utc(2025, 1, 1, 4, 59, 59), "2024-12-31T23:59:59"},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", utc(2024, 2, 28, 12, 0, 0), "2024-02-29T01:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneScope zone(c.zone);
    EXPECT_EQ(local_timestamp(c.moment), c.expected);
  }
}
#endif

}  // namespace
}  // namespace sonarel::history

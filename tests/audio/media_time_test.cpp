#include "audio/media_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace sonarel::audio {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kLongestUnits = 10'000'000'000'000'000;  // kLongestMediaSeconds in 100 ns

TEST(MediaTime, SecondsBecomeHundredNanosecondUnitsInsideASaneRange) {
  struct Case {
    double seconds;
    std::int64_t units;
  };
  const Case cases[] = {
      {0.0, 0},
      {1.5, 15'000'000},
      {2394.0, 23'940'000'000},
      {-3.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      // Beyond what the integer holds (about 9.2e11 s): a header's absurd length.
      {1e12, kLongestUnits},
      {6e14, kLongestUnits},
      {std::numeric_limits<double>::max(), kLongestUnits},
      {kInfinity, kLongestUnits},
      {-kInfinity, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(media_time_from_seconds(c.seconds), c.units);
  }
}

TEST(MediaTime, ADeclaredLengthIsAtMostTheLongest) {
  struct Case {
    std::uint64_t units;
    double seconds;
  };
  const Case cases[] = {
      {0, 0.0},
      {300'000'000, 30.0},
      {kLongestUnits, kLongestMediaSeconds},
      {std::numeric_limits<std::uint64_t>::max(), kLongestMediaSeconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(media_seconds(c.units), c.seconds);
  }
  // A third of the longest length, as a file run seeks, still converts.
  EXPECT_NEAR(static_cast<double>(
                  media_time_from_seconds(media_seconds(std::numeric_limits<std::uint64_t>::max()) * 2 / 3)),
              kLongestUnits * 2.0 / 3, 2);
}

}  // namespace
}  // namespace sonarel::audio

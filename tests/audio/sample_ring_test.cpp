/*
 * Replays scripted writes into a fresh SampleRing for each table row and compares its running
 * count, held samples and memory with the row's expectations. A second test feeds three hours of
 * sound in one-second blocks, to show that the count keeps growing while memory stays at the
 * capacity.
 */
#include "audio/sample_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <variant>
#include <vector>

#include "audio/sample_buffer.h"

namespace sonarel::audio {
namespace {

using Samples = std::vector<std::int16_t>;
// A run of silence given as a length alone, so that a row can ask for 10^12 zeros without building
// them.
struct Zeros {
  std::uint64_t count;
};
using Step = std::variant<Samples, Zeros>;

struct RingCase {
  const char* what;
  std::size_t capacity;
  std::vector<Step> steps;
  // Counts overwritten samples too, so it can exceed held.size(): 7 against 5 in "wraps round".
  std::uint64_t total;
  Samples held;  // latest(everything)
};

TEST(SampleRing, KeepsTheNewestAndCountsEverything) {
  const RingCase cases[] = {
      {"empty", 4, {}, 0, {}},
      {"within the capacity", 5, {Samples{1, 2}, Samples{3}}, 3, {1, 2, 3}},
      {"exactly full", 3, {Samples{1, 2, 3}}, 3, {1, 2, 3}},
      {"wraps round", 5, {Samples{1, 2, 3, 4}, Samples{5, 6, 7}}, 7, {3, 4, 5, 6, 7}},
      {"one append beyond the capacity", 4, {Samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 10, {7, 8, 9, 10}},
      {"zeros after sound", 4, {Samples{1, 2, 3}, Zeros{2}}, 5, {2, 3, 0, 0}},
      {"a gap longer than the ring", 4, {Samples{1, 2, 3}, Zeros{1'000'000'000'000}, Samples{9}},
       1'000'000'000'004, {0, 0, 0, 9}},
      {"no zeros", 4, {Samples{1, 2}, Zeros{0}}, 2, {1, 2}},
  };
  for (const RingCase& c : cases) {
    SampleRing ring(c.capacity);
    EXPECT_EQ(ring.memory_bytes(), 0u) << c.what << ": nothing is taken before the first write";
    for (const Step& step : c.steps) {
      if (const auto* samples = std::get_if<Samples>(&step)) {
        ring.append(*samples);
      } else {
        ring.append_zeros(std::get<Zeros>(step).count);
      }
    }
    EXPECT_EQ(ring.total(), c.total) << c.what;
    EXPECT_EQ(ring.held(), c.held.size()) << c.what;
    // Asking for more than is held gives just what is held, without padding.
    EXPECT_EQ(ring.latest(1'000'000), c.held) << c.what;
    // Any newest part reads across the seam in order.
    for (std::size_t n = 0; n <= c.held.size(); ++n) {
      EXPECT_EQ(ring.latest(n), Samples(c.held.end() - static_cast<std::ptrdiff_t>(n), c.held.end())) << c.what << ", " << n;
    }
    // The first write takes the whole capacity, however little it fills: "no zeros" holds 2
    // samples but takes 4 * 2 = 8 bytes.
    EXPECT_EQ(ring.memory_bytes(), c.total == 0 ? 0 : c.capacity * sizeof(std::int16_t)) << c.what;
  }
}

// A recording that runs for hours, a second of sound at a time, stays at the ring's size.
TEST(SampleRing, HoursOfRecordingInFlatMemory) {
  SampleRing ring(static_cast<std::size_t>(kHeldSeconds * kSampleRate));
  const std::size_t memory = ring.capacity() * sizeof(std::int16_t);
  EXPECT_LT(memory, 2u * 1024 * 1024);

  constexpr std::uint64_t kSeconds = 3 * 3600;
  Samples second(16000);
  // The largest value is 999 + 15,999 = 16,998, which fits in 16 bits.
  for (std::uint64_t s = 0; s < kSeconds; ++s) {
    // Each second is told apart by its first sample.
    std::iota(second.begin(), second.end(), static_cast<std::int16_t>(s % 1000));
    ring.append(second);
  }
  EXPECT_EQ(ring.total(), kSeconds * 16000);
  EXPECT_EQ(ring.memory_bytes(), memory);
  const Samples last = ring.latest(12 * 16000);
  ASSERT_EQ(last.size(), 12u * 16000);
  for (std::uint64_t s = 0; s < 12; ++s) {
    // For s = 0 this is second 10,800 - 12 = 10,788, whose first sample is 788.
    EXPECT_EQ(last[s * 16000], static_cast<std::int16_t>((kSeconds - 12 + s) % 1000)) << s;
  }
}

}  // namespace
}  // namespace sonarel::audio

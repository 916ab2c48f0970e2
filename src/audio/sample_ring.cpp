/*
 * Keeps the newest samples in circular storage and copies them out oldest first. Both appends add
 * the full input length to total_, then hand write at most one capacity, which advances next_.
 * Nothing here locks, so threads sharing a ring must.
 */
#include "audio/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace sonarel::audio {

// At least 1, because write takes a remainder by this size.
SampleRing::SampleRing(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

// Writes the last `count` of the incoming samples (count <= capacity) at next_, wrapping:
// `write_part(offset, destination, length)` fills `length` samples from the incoming
// sample `offset` on.
template <typename Write>
void SampleRing::write(std::size_t count, Write write_part) {
  if (count == 0) return;
  if (samples_.empty()) samples_.resize(capacity_);
  std::size_t done = 0;
  while (done < count) {
    // Stops at the end of the storage: with 5 slots, next_ 3 and count 4, two samples fill slots 3
    // and 4, then two fill 0 and 1.
    const std::size_t length = std::min(count - done, samples_.size() - next_);
    write_part(done, samples_.data() + next_, length);
    done += length;
    next_ = (next_ + length) % samples_.size();
  }
}

void SampleRing::append(std::span<const std::int16_t> samples) {
  total_ += samples.size();
  if (samples.size() > capacity_) samples = samples.last(capacity_);
  write(samples.size(), [&](std::size_t offset, std::int16_t* to, std::size_t length) {
    std::memcpy(to, samples.data() + offset, length * sizeof(std::int16_t));
  });
}

void SampleRing::append_zeros(std::uint64_t count) {
  total_ += count;
  // Capped while still 64-bit, so the narrowing loses nothing.
  const auto written = static_cast<std::size_t>(std::min<std::uint64_t>(count, capacity_));
  write(written, [](std::size_t, std::int16_t* to, std::size_t length) { std::fill_n(to, length, std::int16_t{0}); });
}

std::size_t SampleRing::held() const {
  return static_cast<std::size_t>(std::min<std::uint64_t>(total_, samples_.size()));
}

std::vector<std::int16_t> SampleRing::latest(std::size_t count) const {
  count = std::min(count, held());
  // Before the first write this also avoids a remainder by zero below.
  if (count == 0) return {};
  std::vector<std::int16_t> out(count);
  // The newest `count` end just before next_.
  const std::size_t start = (next_ + samples_.size() - count) % samples_.size();
  // With 5 slots, next_ 2 and count 4, start is 3: two from the end, two from the front.
  const std::size_t first = std::min(count, samples_.size() - start);
  std::memcpy(out.data(), samples_.data() + start, first * sizeof(std::int16_t));
  std::memcpy(out.data() + first, samples_.data(), (count - first) * sizeof(std::int16_t));
  return out;
}

}  // namespace sonarel::audio

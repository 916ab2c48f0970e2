#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonarel::audio {

// The newest samples of a recording, up to a fixed capacity, and how many were recorded
// in all. Older samples are overwritten, so memory stays the same however long a
// recording runs; its length keeps counting. The memory is taken at the first write: a
// capture that never records (a driver that never answers) holds none.
class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity);

  void append(std::span<const std::int16_t> samples);
  // `count` samples of silence. Only the newest `capacity` are written; the rest are counted.
  void append_zeros(std::uint64_t count);

  // Every sample recorded, including those overwritten since.
  [[nodiscard]] std::uint64_t total() const { return total_; }
  // How many of the newest samples are still held.
  [[nodiscard]] std::size_t held() const;
  // The newest `count` samples in recording order; `count` is capped at held().
  [[nodiscard]] std::vector<std::int16_t> latest(std::size_t count) const;
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  // The memory the samples take: none before the first write, the capacity's from then on.
  [[nodiscard]] std::size_t memory_bytes() const { return samples_.capacity() * sizeof(std::int16_t); }

 private:
  template <typename Write>
  void write(std::size_t count, Write write_part);

  std::size_t capacity_;
  std::vector<std::int16_t> samples_;  // empty until the first write, then capacity_ long
  std::size_t next_ = 0;  // where the next sample goes
  std::uint64_t total_ = 0;
};

}  // namespace sonarel::audio

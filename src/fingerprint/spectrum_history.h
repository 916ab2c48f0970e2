#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sonarel::fingerprint {

// The power spectra of the last 256 frames, addressed by frame number modulo 256 so that no
// spectrum ever moves once stored. Each slot holds the raw power of its frame and the same
// values spread over neighbouring bins and later frames. All zero when made.
class SpectrumHistory {
 public:
  static constexpr std::size_t kSlotCount = 256;
  static constexpr std::size_t kBins = 1025;
  // Each array is padded to a multiple of 8 floats so that every one starts 32-byte aligned
  // relative to the first.
  static constexpr std::size_t kStride = 1032;

  SpectrumHistory() : values_(std::make_unique<float[]>(kSlotCount * 2 * kStride)) {}

  // The slot of a frame number, also for "negative" frame numbers given in two's complement.
  static constexpr std::size_t slot_of(std::int64_t frame) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(frame) % kSlotCount);
  }

  float* raw(std::int64_t frame) { return values_.get() + slot_of(frame) * 2 * kStride; }
  float* spread(std::int64_t frame) { return raw(frame) + kStride; }

 private:
  std::unique_ptr<float[]> values_;
};

}  // namespace sonarel::fingerprint

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sonarel::fingerprint {

// A ring of 256 slots, one per frame: frame n lives in slot n mod 256 until frame n + 256
// takes it, so a frame's arrays stay put while the extractor looks back at them. A slot
// has two arrays: the frame's power per bin ("raw"), and the maximum over neighbouring
// bins that later frames raise further ("spread"). Zeroed on construction.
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

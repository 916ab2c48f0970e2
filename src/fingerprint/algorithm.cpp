#include "fingerprint/algorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fingerprint/algorithm_width.h"
#include "fingerprint/kernels.h"
#include "fingerprint/peak_values.h"
#include "fingerprint/real_fft.h"
#include "fingerprint/spectrum_history.h"

namespace sonarel::fingerprint {
namespace {

constexpr std::size_t kWindowSize = RealFft2048::kSize;
constexpr std::size_t kBins = RealFft2048::kBins;
constexpr std::size_t kBlock = 128;
constexpr std::int64_t kScanDelay = 45;   // a frame is scanned once 45 later frames exist
constexpr std::int64_t kSpreadLag = 3;    // the frequency reference is the spread of frame n - 3
constexpr std::size_t kFirstBin = 10;
constexpr std::size_t kLastBin = 1014;
constexpr float kPowerScale = 7.62939453125e-6f;  // 2^-17
constexpr float kPowerFloor = 1e-10f;
constexpr std::array<std::int64_t, 3> kSpreadOffsets{1, 3, 6};
constexpr std::array<std::int64_t, 7> kTimeOffsets{4, 7, 14, 21, 28, 35, 42};

// The 2048 inner points of a Hann window of length 2050, computed in double; `parity` 0 gives
// the values at even k, 1 those at odd k.
std::array<float, kWindowSize / 2> make_window(std::size_t parity) {
  std::array<float, kWindowSize / 2> w{};
  for (std::size_t n = 0; n < w.size(); ++n) {
    const std::size_t k = 2 * n + parity;
    const double s = std::sin(static_cast<double>(k + 1) * 3.141592653589793 / 2049.0);
    w[n] = static_cast<float>(s * s);
  }
  return w;
}

class PeakExtractor {
 public:
  PeakExtractor(std::span<const std::int16_t> samples, VectorWidth width)
      : samples_(samples),
        window_even_(make_window(0)),
        window_odd_(make_window(1)),
        fft_(width),
        kernels_(frame_kernels(width)) {}

  Signature run() {
    const std::size_t frames = samples_.size() / kBlock;
    for (std::size_t t = 0; t < frames; ++t) {
      compute_frame(static_cast<std::int64_t>(t));
      if (t >= static_cast<std::size_t>(kScanDelay)) scan(static_cast<std::int64_t>(t));
    }
    Signature signature;
    for (std::size_t b = 0; b < found_.size(); ++b) {
      if (!found_[b].empty()) signature.bands.emplace(static_cast<Band>(b), std::move(found_[b]));
    }
    signature.sample_rate = 16000;
    signature.sample_count = static_cast<std::uint32_t>(samples_.size());
    return signature;
  }

 private:
  // Frame t: window, transform, power, frequency spread, time spread into earlier frames, store.
  void compute_frame(std::int64_t t) {
    // Frame t covers samples 128 (t + 1) - 2048 .. 128 (t + 1) - 1; earlier ones count as 0.
    // The windowed values go straight into the transform's input, split into even and odd.
    const std::int64_t start = static_cast<std::int64_t>(kBlock) * (t + 1) -
                               static_cast<std::int64_t>(kWindowSize);
    float* even = fft_.even_input();
    float* odd = fft_.odd_input();
    if (start >= 0) {
      kernels_.window(samples_.data() + start, window_even_.data(), window_odd_.data(), even, odd);
    } else {
      for (std::size_t n = 0; n < kWindowSize / 2; ++n) {
        const std::int64_t k = start + static_cast<std::int64_t>(2 * n);
        even[n] = static_cast<float>(sample_at(k)) * window_even_[n];
        odd[n] = static_cast<float>(sample_at(k + 1)) * window_odd_[n];
      }
    }

    float* raw = history_.raw(t);
    fft_.power_packed(kPowerScale, kPowerFloor, raw);
    // The frequency spread of this frame is stored as its spread and merged into the frames
    // t - 1, t - 3 and t - 6 in the same pass.
    kernels_.spread(raw, history_.spread(t), history_.spread(t - kSpreadOffsets[0]),
                    history_.spread(t - kSpreadOffsets[1]), history_.spread(t - kSpreadOffsets[2]));

    // Frame t - 6 has now received its last merge, so frame t - 3 can take the tests that
    // compare it with the spread of frame t - 6 while both are fresh in the cache. Nothing
    // changes either array before frame t - 3 is scanned, 42 frames later.
    if (t >= kSpreadLag) {
      const std::int64_t n = t - kSpreadLag;
      kernels_.frequency_tests(history_.raw(n), history_.spread(n - kSpreadLag),
                               frequency_bits(n).data());
    }
  }

  // The frequency-test results of frame n, kept until its scan.
  std::array<std::uint8_t, kernels::kMaxBinGroups>& frequency_bits(std::int64_t n) {
    return frequency_bits_[static_cast<std::size_t>(n) % frequency_bits_.size()];
  }

  std::int16_t sample_at(std::int64_t index) const {
    return index < 0 ? std::int16_t{0} : samples_[static_cast<std::size_t>(index)];
  }

  // The peaks of frame t - 45, once the 45 frames after it exist.
  void scan(std::int64_t t) {
    const std::int64_t n = t - kScanDelay;
    const float* a = history_.raw(n);
    std::array<const float*, 2 * kTimeOffsets.size()> neighbours{};
    for (std::size_t i = 0; i < kTimeOffsets.size(); ++i) {
      neighbours[2 * i] = history_.spread(n - kSpreadLag + kTimeOffsets[i]);
      neighbours[2 * i + 1] = history_.spread(n - kSpreadLag - kTimeOffsets[i]);
    }
    const int count =
        kernels_.peak_bins(a, frequency_bits(n).data(), neighbours.data(), peak_bins_.data());
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      record(static_cast<std::uint32_t>(n), static_cast<std::size_t>(peak_bins_[i]), a);
    }
  }

  void record(std::uint32_t frame, std::size_t j, const float* a) {
    const float mag = log_magnitude(a[j]);
    const float before = log_magnitude(a[j - 1]);
    const float after = log_magnitude(a[j + 1]);
    const std::uint16_t fine_bin = fine_bin_of(static_cast<std::uint32_t>(j), mag, before, after);
    const std::optional<Band> band = band_of_frequency(frequency_of(fine_bin));
    if (!band) return;
    found_[static_cast<std::size_t>(*band)].push_back(
        Peak{.frame = frame, .magnitude = quantised_magnitude(mag), .fine_bin = fine_bin});
  }

  std::span<const std::int16_t> samples_;
  std::array<float, kWindowSize / 2> window_even_;
  std::array<float, kWindowSize / 2> window_odd_;
  RealFft2048 fft_;
  FrameKernels kernels_;
  SpectrumHistory history_;
  std::array<int, kLastBin - kFirstBin + 1> peak_bins_{};
  // One entry per frame between its frequency tests (at frame n + 3) and its scan (at n + 45).
  std::array<std::array<std::uint8_t, kernels::kMaxBinGroups>, 64> frequency_bits_{};
  std::array<std::vector<Peak>, 4> found_;
};

}  // namespace

Signature compute_signature(std::span<const std::int16_t> samples, VectorWidth width) {
  // The extractor carries about 60 kB of arrays besides the history: keep it off the stack.
  auto extractor = std::make_unique<PeakExtractor>(samples, width);
  return extractor->run();
}

Signature compute_signature(std::span<const std::int16_t> samples) {
  return compute_signature(samples, VectorWidth::widest);
}

}  // namespace sonarel::fingerprint

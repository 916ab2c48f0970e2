#include "fingerprint/algorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fingerprint/float4.h"
#include "fingerprint/peak_values.h"
#include "fingerprint/real_fft.h"
#include "fingerprint/spectrum_history.h"

namespace sonarel::fingerprint {
namespace {

using simd::Float4;
using simd::load;
using simd::splat;
using simd::store;

constexpr std::size_t window_size = RealFft2048::size;
constexpr std::size_t bins = RealFft2048::bins;
constexpr std::size_t block = 128;
constexpr std::int64_t scan_delay = 45;   // a frame is scanned once 45 later frames exist
constexpr std::int64_t spread_lag = 3;    // the frequency reference is the spread of frame n - 3
constexpr std::size_t first_bin = 10;
constexpr std::size_t last_bin = 1014;
constexpr float power_scale = 7.62939453125e-6f;  // 2^-17
constexpr float power_floor = 1e-10f;
constexpr float peak_floor = 0.015625f;           // 1/64
constexpr std::array<std::int64_t, 3> spread_offsets{1, 3, 6};
constexpr std::array<std::ptrdiff_t, 8> frequency_offsets{-3, 1, -4, 2, -7, 5, -10, 8};
constexpr std::array<std::int64_t, 7> time_offsets{4, 7, 14, 21, 28, 35, 42};

// The 2048 inner points of a Hann window of length 2050, computed in double; `parity` 0 gives
// the values at even k, 1 those at odd k.
std::array<float, window_size / 2> make_window(std::size_t parity) {
  std::array<float, window_size / 2> w{};
  for (std::size_t n = 0; n < w.size(); ++n) {
    const std::size_t k = 2 * n + parity;
    const double s = std::sin(static_cast<double>(k + 1) * 3.141592653589793 / 2049.0);
    w[n] = static_cast<float>(s * s);
  }
  return w;
}

class PeakExtractor {
 public:
  explicit PeakExtractor(std::span<const std::int16_t> samples)
      : samples_(samples), window_even_(make_window(0)), window_odd_(make_window(1)) {}

  Signature run() {
    const std::size_t frames = samples_.size() / block;
    for (std::size_t t = 0; t < frames; ++t) {
      compute_frame(static_cast<std::int64_t>(t));
      if (t >= static_cast<std::size_t>(scan_delay)) scan(static_cast<std::int64_t>(t));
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
  // Steps 1 to 7 for frame t: window, transform, power, frequency spread, time spread, store.
  void compute_frame(std::int64_t t) {
    // Frame t covers samples 128 (t + 1) - 2048 .. 128 (t + 1) - 1; earlier ones count as 0.
    // The windowed values go straight into the transform's input, split into even and odd.
    const std::int64_t start = static_cast<std::int64_t>(block) * (t + 1) -
                               static_cast<std::int64_t>(window_size);
    float* even = fft_.even_input();
    float* odd = fft_.odd_input();
    if (start >= 0) {
      const std::int16_t* s = samples_.data() + start;
      for (std::size_t n = 0; n < window_size / 2; n += 4) {
        // Four little-endian pairs of samples as 32-bit lanes: low half even, high half odd.
        simd::Int4 pairs;
        std::memcpy(&pairs, s + 2 * n, sizeof pairs);
        const simd::Int4 low = (pairs << 16) >> 16;  // two's complement shifts (C++20)
        const simd::Int4 high = pairs >> 16;
        store(even + n, __builtin_convertvector(low, Float4) * load(window_even_.data() + n));
        store(odd + n, __builtin_convertvector(high, Float4) * load(window_odd_.data() + n));
      }
    } else {
      for (std::size_t n = 0; n < window_size / 2; ++n) {
        even[n] = static_cast<float>(sample_at(start + static_cast<std::int64_t>(2 * n))) * window_even_[n];
        odd[n] = static_cast<float>(sample_at(start + static_cast<std::int64_t>(2 * n + 1))) * window_odd_[n];
      }
    }

    float* raw = history_.raw(t);
    fft_.power_packed(power_scale, power_floor, raw);

    // Frequency spread of this frame, stored as its spread and merged into frames t - 1, t - 3
    // and t - 6 in the same pass.
    float* spread = history_.spread(t);
    float* earlier_1 = history_.spread(t - spread_offsets[0]);
    float* earlier_3 = history_.spread(t - spread_offsets[1]);
    float* earlier_6 = history_.spread(t - spread_offsets[2]);
    auto merge = [&](std::size_t i, Float4 f) {
      store(spread + i, f);
      store(earlier_1 + i, simd::max(load(earlier_1 + i), f));
      store(earlier_3 + i, simd::max(load(earlier_3 + i), f));
      store(earlier_6 + i, simd::max(load(earlier_6 + i), f));
    };
    std::size_t i = 0;
    for (; i + 4 <= bins - 2; i += 4) {
      merge(i, simd::max(simd::max(load(raw + i), load(raw + i + 1)), load(raw + i + 2)));
    }
    // The last bins, one at a time: bins 1023 and 1024 are copied unspread.
    for (; i < bins; ++i) {
      const float f = i + 2 < bins ? std::max(std::max(raw[i], raw[i + 1]), raw[i + 2]) : raw[i];
      spread[i] = f;
      earlier_1[i] = std::max(earlier_1[i], f);
      earlier_3[i] = std::max(earlier_3[i], f);
      earlier_6[i] = std::max(earlier_6[i], f);
    }
  }

  std::int16_t sample_at(std::int64_t index) const {
    return index < 0 ? std::int16_t{0} : samples_[static_cast<std::size_t>(index)];
  }

  // Steps 8 to 13: the peaks of frame t - 45.
  void scan(std::int64_t t) {
    const std::int64_t n = t - scan_delay;
    const float* a = history_.raw(n);
    const float* b = history_.spread(n - spread_lag);
    std::array<const float*, 2 * time_offsets.size()> neighbours{};
    for (std::size_t i = 0; i < time_offsets.size(); ++i) {
      neighbours[2 * i] = history_.spread(n - spread_lag + time_offsets[i]);
      neighbours[2 * i + 1] = history_.spread(n - spread_lag - time_offsets[i]);
    }
    // The tests run four bins at a time; a group of bins goes on only while one of them passes.
    const Float4 floor = splat(peak_floor);
    for (std::size_t j = first_bin; j <= last_bin; j += 4) {
      const Float4 x = load(a + j);
      simd::Mask4 passing = (x >= floor) & (x >= load(b + j - 1));
      if (!simd::any(passing)) continue;
      for (const std::ptrdiff_t offset : frequency_offsets) {
        passing &= x > load(b + static_cast<std::ptrdiff_t>(j) + offset);
      }
      if (!simd::any(passing)) continue;
      for (const float* other : neighbours) passing &= x > load(other + j - 1);
      if (!simd::any(passing)) continue;
      for (std::size_t lane = 0; lane < 4 && j + lane <= last_bin; ++lane) {
        if (passing[lane] != 0) record(static_cast<std::uint32_t>(n), j + lane, a);
      }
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
  std::array<float, window_size / 2> window_even_;
  std::array<float, window_size / 2> window_odd_;
  RealFft2048 fft_;
  SpectrumHistory history_;
  std::array<std::vector<Peak>, 4> found_;
};

}  // namespace

Signature compute_signature(std::span<const std::int16_t> samples) {
  // The extractor carries about 40 kB of arrays besides the history: keep it off the stack.
  auto extractor = std::make_unique<PeakExtractor>(samples);
  return extractor->run();
}

}  // namespace sonarel::fingerprint

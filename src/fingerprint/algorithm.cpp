#include "fingerprint/algorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "fingerprint/peak_values.h"
#include "fingerprint/real_fft.h"
#include "fingerprint/spectrum_history.h"

namespace sonarel::fingerprint {
namespace {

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
constexpr std::array<std::int64_t, 7> time_offsets{4, 7, 14, 21, 28, 35, 42};

// The 2048 inner points of a Hann window of length 2050, computed in double.
std::vector<float> make_window() {
  std::vector<float> w(window_size);
  for (std::size_t k = 0; k < window_size; ++k) {
    const double s = std::sin(static_cast<double>(k + 1) * 3.141592653589793 / 2049.0);
    w[k] = static_cast<float>(s * s);
  }
  return w;
}

class PeakExtractor {
 public:
  explicit PeakExtractor(std::span<const std::int16_t> samples)
      : samples_(samples), window_(make_window()) {}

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
    const std::int64_t start = static_cast<std::int64_t>(block) * (t + 1) -
                               static_cast<std::int64_t>(window_size);
    const std::size_t skip = start < 0 ? static_cast<std::size_t>(-start) : 0;
    std::fill(windowed_.begin(), windowed_.begin() + static_cast<std::ptrdiff_t>(skip), 0.0f);
    const std::int16_t* s = samples_.data() + (start + static_cast<std::int64_t>(skip));
    for (std::size_t k = skip; k < window_size; ++k) {
      windowed_[k] = static_cast<float>(s[k - skip]) * window_[k];
    }

    fft_.transform(windowed_.data(), re_.data(), im_.data());

    float* raw = history_.raw(t);
    for (std::size_t k = 0; k < bins; ++k) {
      const float p = (re_[k] * re_[k] + im_[k] * im_[k]) * power_scale;
      raw[k] = std::max(p, power_floor);
    }
    float* spread = history_.spread(t);
    for (std::size_t i = 0; i + 2 < bins; ++i) {
      spread[i] = std::max(std::max(raw[i], raw[i + 1]), raw[i + 2]);
    }
    spread[bins - 2] = raw[bins - 2];
    spread[bins - 1] = raw[bins - 1];
    for (const std::int64_t d : spread_offsets) {
      float* earlier = history_.spread(t - d);
      for (std::size_t k = 0; k < bins; ++k) earlier[k] = std::max(earlier[k], spread[k]);
    }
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
    for (std::size_t j = first_bin; j <= last_bin; ++j) {
      const float x = a[j];
      if (!(x >= peak_floor && x >= b[j - 1])) continue;
      if (!(x > b[j - 3] && x > b[j + 1] && x > b[j - 4] && x > b[j + 2] && x > b[j - 7] &&
            x > b[j + 5] && x > b[j - 10] && x > b[j + 8])) {
        continue;
      }
      bool is_peak = true;
      for (const float* other : neighbours) {
        if (!(x > other[j - 1])) {
          is_peak = false;
          break;
        }
      }
      if (is_peak) record(static_cast<std::uint32_t>(n), j, a);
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
  std::vector<float> window_;
  std::array<float, window_size> windowed_{};
  std::array<float, bins> re_{};
  std::array<float, bins> im_{};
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

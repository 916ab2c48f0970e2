/*
 * Finds spectral peaks one block of 128 samples at a time: each block slides a 2048-sample window,
 * whose power spectrum becomes one frame in a ring of recent frames. A frame also raises the
 * spread maxima of the frames 1, 3 and 6 before it, so peaks are sought 45 frames late, when the
 * later neighbours are complete. Surviving bins are interpolated and appended to their band in
 * frame order. Fewer than 46 blocks give no peaks.
 */
#include "fingerprint/reference_signature.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace sonarel::fingerprint::testing {
namespace {

constexpr int window_length = 2048;
constexpr int bin_count = 1025;

// raw is the frame's own power; spread starts as its maxima over nearby bins and can rise until
// six frames later.
struct SpectrumSlot {
  std::array<float, bin_count> raw{};
  std::array<float, bin_count> spread{};
};

// The scan reaches back 90 frames at most (t - 48 - 42), so 256 slots never mix two frames it
// needs. Zeroed slots serve as the frames before the first.
struct SpectrumHistory {
  std::array<SpectrumSlot, 256> slots{};
  long long frame_counter = 0;

  SpectrumSlot& slot(long long frame) {
    long long index = frame % 256;
    // % keeps the sign: frame -3 gives -3, moved to slot 253.
    if (index < 0) index += 256;
    return slots[static_cast<std::size_t>(index)];
  }
};

float max_of(float a, float b) { return a > b ? a : b; }

}  // namespace

Signature reference_signature(std::span<const std::int16_t> samples) {
  Signature result;

  std::array<std::int16_t, window_length> sample_window{};
  std::array<float, window_length> w{};
  // A Hann window whose zeros fall just outside both ends, so no sample is multiplied by 0.
  for (int k = 0; k < window_length; ++k) {
    const double s = std::sin(static_cast<double>(k + 1) * 3.141592653589793 / 2049.0);
    w[k] = static_cast<float>(s * s);
  }
  // cos and sin of 2 pi m / 2048 in double, m = k n mod 2048.
  std::vector<double> cos_table(window_length), sin_table(window_length);
  for (int m = 0; m < window_length; ++m) {
    cos_table[m] = std::cos(2.0 * 3.141592653589793 * m / window_length);
    sin_table[m] = std::sin(2.0 * 3.141592653589793 * m / window_length);
  }
  auto history = std::make_unique<SpectrumHistory>();

  // 300 samples give 2 blocks; the last 44 reach no frame but still count in sample_count.
  const std::size_t block_count = samples.size() / 128;
  for (std::size_t block = 0; block < block_count; ++block) {
    const long long t = history->frame_counter;

    // 1. Shift the window left by 128 and append the block.
    for (int k = 0; k < window_length - 128; ++k) sample_window[k] = sample_window[k + 128];
    for (int k = 0; k < 128; ++k) sample_window[window_length - 128 + k] = samples[block * 128 + k];

    // 2. Windowing.
    std::array<float, window_length> x{};
    for (int k = 0; k < window_length; ++k) x[k] = static_cast<float>(sample_window[k]) * w[k];

    // 3. DFT, bins 0..1024.
    std::array<float, bin_count> re{}, im{};
    for (int k = 0; k < bin_count; ++k) {
      double sum_re = 0.0, sum_im = 0.0;
      for (int n = 0; n < window_length; ++n) {
        const int m = (k * n) % window_length;
        sum_re += static_cast<double>(x[n]) * cos_table[m];
        sum_im -= static_cast<double>(x[n]) * sin_table[m];
      }
      re[k] = static_cast<float>(sum_re);
      im[k] = static_cast<float>(sum_im);
    }

    // 4. Power.
    std::array<float, bin_count> raw{};
    for (int k = 0; k < bin_count; ++k) {
      float p = re[k] * re[k];
      p = p + im[k] * im[k];
      p = p * 7.62939453125e-6f;
      raw[k] = max_of(p, 1e-10f);
    }

    // 5. Frequency spread.
    std::array<float, bin_count> fspread{};
    // Entry i covers bins i to i + 2, so the maximum centred on bin j is at index j - 1, where the
    // scan looks it up.
    for (int i = 0; i <= 1022; ++i) fspread[i] = max_of(max_of(raw[i], raw[i + 1]), raw[i + 2]);
    fspread[1023] = raw[1023];
    fspread[1024] = raw[1024];

    // 6. Time spread into frames t - 1, t - 3, t - 6.
    for (const long long d : {1LL, 3LL, 6LL}) {
      SpectrumSlot& earlier = history->slot(t - d);
      for (int k = 0; k < bin_count; ++k) earlier.spread[k] = max_of(earlier.spread[k], fspread[k]);
    }

    // 7. Store.
    history->slot(t).raw = raw;
    history->slot(t).spread = fspread;

    // 8. Peak scan of frame t - 45.
    if (t >= 45) {
      const long long n = t - 45;
      const std::array<float, bin_count>& A = history->slot(t - 45).raw;
      const std::array<float, bin_count>& B = history->slot(t - 48).spread;
      std::vector<const std::array<float, bin_count>*> N;
      // The latest of these, t - 6, got its last raise in step 6 of this very frame. None of them
      // took in frame n, so the test against them can be strict.
      for (const long long k : {4LL, 7LL, 14LL, 21LL, 28LL, 35LL, 42LL}) {
        N.push_back(&history->slot(t - 48 + k).spread);
        N.push_back(&history->slot(t - 48 - k).spread);
      }
      for (int j = 10; j <= 1014; ++j) {
        const float xj = A[j];
        if (!(xj >= 0.015625f)) continue;
        // B belongs to frame n - 3, which took in frame n: xj is part of this maximum and can at
        // best equal it, so a strict > would reject every bin.
        if (!(xj >= B[j - 1])) continue;
        bool passes = true;
        // Each offset covers three bins, together j - 10 to j - 1 and j + 1 to j + 10. The loop
        // limits 10 and 1014 keep them inside the spectrum.
        for (const int offset : {-3, +1, -4, +2, -7, +5, -10, +8}) {
          if (!(xj > B[j + offset])) passes = false;
        }
        for (const auto* neighbour : N) {
          if (!(xj > (*neighbour)[j - 1])) passes = false;
        }
        if (!passes) continue;

        // 9. Log magnitudes.
        auto L = [](float v) {
          float ln = std::log(v);
          if (ln < 0.015625f) ln = 0.015625f;
          float scaled = ln * 1477.3f;
          return scaled + 6144.0f;
        };
        const float mag = L(A[j]);
        const float before = L(A[j - 1]);
        const float after = L(A[j + 1]);

        // 10. Interpolation.
        float denominator = mag + mag;
        denominator = denominator - before;
        denominator = denominator - after;
        float v = after - before;
        v = v * 32.0f;
        v = v / denominator;

        // 11. Fine bin.
        std::int32_t offset_in_bin;
        // 0 / 0 arises when the peak and both neighbours sit on the floor in L. Converting NaN or
        // an out-of-range float to an integer is undefined, hence the explicit cases.
        if (std::isnan(v)) {
          offset_in_bin = 0;
        } else if (v >= 2147483648.0f) {
          offset_in_bin = 2147483647;
        } else if (v <= -2147483648.0f) {
          offset_in_bin = -2147483647 - 1;
        } else {
          offset_in_bin = static_cast<std::int32_t>(std::trunc(v));
        }
        // A negative offset wraps in unsigned arithmetic and still subtracts: 100 * 64 - 10 =
        // 6390.
        const std::uint32_t fine = static_cast<std::uint32_t>(j) * 64u +
                                   static_cast<std::uint32_t>(offset_in_bin);
        const auto fine_bin = static_cast<std::uint16_t>(fine % 65536u);

        // 12. Frequency and band.
        const std::uint32_t f = (static_cast<std::uint32_t>(fine_bin) * 125u) >> 10;
        Band band;
        if (f >= 250 && f < 520) {
          band = Band::Low;
        } else if (f >= 520 && f < 1450) {
          band = Band::LowMid;
        } else if (f >= 1450 && f < 3500) {
          band = Band::HighMid;
        } else if (f >= 3500 && f <= 5500) {
          band = Band::High;
        } else {
          continue;
        }

        // 13. Record.
        float clamped = mag;
        if (std::isnan(clamped) || clamped < 0.0f) clamped = 0.0f;
        if (clamped > 65535.0f) clamped = 65535.0f;
        const auto magnitude = static_cast<std::uint16_t>(std::trunc(clamped));
        result.bands[band].push_back(
            Peak{.frame = static_cast<std::uint32_t>(n), .magnitude = magnitude, .fine_bin = fine_bin});
      }
    }
    history->frame_counter = t + 1;
  }

  result.sample_rate = 16000;
  result.sample_count = static_cast<std::uint32_t>(samples.size());
  return result;
}

}  // namespace sonarel::fingerprint::testing

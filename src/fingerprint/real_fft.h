#pragma once

#include <array>
#include <cstddef>

#include "fingerprint/kernels.h"

namespace sonarel::fingerprint {

// Forward DFT of 2048 real values, unnormalised: X[k] = sum x[n] e^(-2 pi i k n / 2048) for the
// bins k = 0..1024 (DC to Nyquist). The input is packed into 1024 complex values, transformed by a
// self-sorting radix-4 FFT and split into the real spectrum.
// An object holds its twiddles and scratch space; it is cheap to make and not shared between threads.
class RealFft2048 {
 public:
  static constexpr std::size_t kSize = 2048;
  static constexpr std::size_t kBins = kSize / 2 + 1;

  // The transform runs the loops of the given width; the results are the same bit for bit
  // either way.
  explicit RealFft2048(VectorWidth width = VectorWidth::widest);

  // Whether this object uses 8-float vectors.
  bool wide() const { return kernels_->wide; }

  // input: 2048 values; re and im: 1025 values each.
  void transform(const float* input, float* re, float* im);

  // The same transform with the input placed by the caller, already split into its even and
  // odd values: even_input()[n] = x[2n], odd_input()[n] = x[2n + 1] for n = 0..1023. Both are
  // overwritten by the transform.
  float* even_input() { return re_a_.data(); }
  float* odd_input() { return im_a_.data(); }
  void transform_packed(float* re, float* im);

  // The power spectrum of the packed input instead of the transform:
  // power[k] = max((Re(X[k])^2 + Im(X[k])^2) * scale, floor), k = 0..1024; scale a power of two.
  void power_packed(float scale, float floor, float* power);

 private:
  static constexpr std::size_t kHalf = kSize / 2;  // length of the complex transform

  kernels::Tables tables() const;
  kernels::Buffers buffers();

  // Twiddles of the radix-4 passes, all passes one after another: w^p, w^2p, w^3p (real and
  // imaginary parts) for the p of each pass.
  alignas(16) std::array<float, 3 * 2 * 341> stage_twiddles_{};
  // The second pass's twiddles with each value repeated four times (one per lane of a group).
  alignas(16) std::array<float, 3 * 2 * 256> pass2_twiddles_{};
  // cos and sin of pi k / 1024 for k = 0..515, used to split the packed transform (bins above
  // 512 use the mirrored values).
  std::array<float, kHalf / 2 + 4> split_cos_{};
  std::array<float, kHalf / 2 + 4> split_sin_{};
  alignas(16) std::array<float, kHalf> re_a_{};
  alignas(16) std::array<float, kHalf> im_a_{};
  alignas(16) std::array<float, kHalf> re_b_{};
  alignas(16) std::array<float, kHalf> im_b_{};
  const FrameKernels* kernels_;
};

}  // namespace sonarel::fingerprint

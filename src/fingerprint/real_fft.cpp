#include "fingerprint/real_fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fingerprint/float4.h"

namespace sonarel::fingerprint {
namespace {

using simd::Float4;
using simd::load;
using simd::store;
using Mask = simd::Mask4;

constexpr double kPi = 3.141592653589793;

}  // namespace

RealFft2048::RealFft2048(VectorWidth width) : kernels_(&frame_kernels(width)) {
  // cos and sin of 2 pi k / 2048 for every k, from the first octant by exact symmetries.
  constexpr std::size_t full = kSize, eighth = kSize / 8;
  std::vector<double> cos_of(full), sin_of(full);
  for (std::size_t k = 0; k <= eighth; ++k) {
    const double angle = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(full);
    cos_of[k] = std::cos(angle);
    sin_of[k] = std::sin(angle);
  }
  for (std::size_t k = eighth + 1; k <= 2 * eighth; ++k) {  // pi/2 - x
    cos_of[k] = sin_of[2 * eighth - k];
    sin_of[k] = cos_of[2 * eighth - k];
  }
  for (std::size_t k = 2 * eighth + 1; k <= 4 * eighth; ++k) {  // pi - x
    cos_of[k] = -cos_of[4 * eighth - k];
    sin_of[k] = sin_of[4 * eighth - k];
  }
  for (std::size_t k = 4 * eighth + 1; k < full; ++k) {  // 2 pi - x
    cos_of[k] = cos_of[full - k];
    sin_of[k] = -sin_of[full - k];
  }

  // Pass with length n (1024, 256, 64, 16, 4) and quarter m = n / 4: six arrays of m values,
  // w^(r p) = e^(-2 pi i r p / n) for r = 1, 2, 3.
  std::size_t offset = 0;
  for (std::size_t n = kHalf; n >= 4; n /= 4) {
    const std::size_t m = n / 4;
    float* t = stage_twiddles_.data() + offset;
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t r = 1; r <= 3; ++r) {
        const std::size_t k = r * p * (full / n);
        t[(2 * (r - 1)) * m + p] = static_cast<float>(cos_of[k]);
        t[(2 * (r - 1) + 1) * m + p] = static_cast<float>(-sin_of[k]);
      }
    }
    offset += 6 * m;
  }
  // Pass 2 (n = 256, m = 64) starts after the 6 * 256 values of pass 1.
  for (std::size_t a = 0; a < 6; ++a) {
    for (std::size_t p = 0; p < 64; ++p) {
      for (std::size_t q = 0; q < 4; ++q) {
        pass2_twiddles_[a * 256 + 4 * p + q] = stage_twiddles_[6 * 256 + a * 64 + p];
      }
    }
  }
  for (std::size_t k = 0; k < split_cos_.size(); ++k) {
    split_cos_[k] = static_cast<float>(cos_of[k]);
    split_sin_[k] = static_cast<float>(sin_of[k]);
  }
}

kernels::Tables RealFft2048::tables() const {
  return {stage_twiddles_.data(), pass2_twiddles_.data(), split_cos_.data(), split_sin_.data()};
}

kernels::Buffers RealFft2048::buffers() {
  return {re_a_.data(), im_a_.data(), re_b_.data(), im_b_.data()};
}

void RealFft2048::transform(const float* input, float* re, float* im) {
  // z[n] = x[2n] + i x[2n + 1]
  for (std::size_t n = 0; n < kHalf; n += 4) {
    const Float4 lo = load(input + 2 * n);
    const Float4 hi = load(input + 2 * n + 4);
    store(re_a_.data() + n, __builtin_shuffle(lo, hi, Mask{0, 2, 4, 6}));
    store(im_a_.data() + n, __builtin_shuffle(lo, hi, Mask{1, 3, 5, 7}));
  }
  transform_packed(re, im);
}

void RealFft2048::transform_packed(float* re, float* im) { kernels_->transform(tables(), buffers(), re, im); }

void RealFft2048::power_packed(float scale, float floor, float* power) {
  kernels_->power(tables(), buffers(), scale, floor, power);
}

}  // namespace sonarel::fingerprint

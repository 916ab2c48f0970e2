#include "fingerprint/real_fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fingerprint/float4.h"

namespace sonarel::fingerprint {
namespace {

using simd::Float4;
using simd::load;
using simd::splat;
using simd::store;
using Vec = Float4;
using Mask = simd::Mask4;

constexpr double pi = 3.141592653589793;

// One radix-4 butterfly on four lanes: inputs a, b, c, d; outputs y0..y3 with twiddles w1..w3.
struct Quad {
  Vec r0, i0, r1, i1, r2, i2, r3, i3;
};

inline Quad butterfly(Vec ar, Vec ai, Vec br, Vec bi, Vec cr, Vec ci, Vec dr, Vec di,
                      Vec w1r, Vec w1i, Vec w2r, Vec w2i, Vec w3r, Vec w3i,
                      bool twiddled = true) {
  const Vec apc_r = ar + cr, apc_i = ai + ci;
  const Vec amc_r = ar - cr, amc_i = ai - ci;
  const Vec bpd_r = br + dr, bpd_i = bi + di;
  // i (b - d)
  const Vec jbmd_r = di - bi, jbmd_i = br - dr;
  const Vec t1r = amc_r - jbmd_r, t1i = amc_i - jbmd_i;
  const Vec t2r = apc_r - bpd_r, t2i = apc_i - bpd_i;
  const Vec t3r = amc_r + jbmd_r, t3i = amc_i + jbmd_i;
  Quad q;
  q.r0 = apc_r + bpd_r;
  q.i0 = apc_i + bpd_i;
  if (!twiddled) {
    q.r1 = t1r;
    q.i1 = t1i;
    q.r2 = t2r;
    q.i2 = t2i;
    q.r3 = t3r;
    q.i3 = t3i;
    return q;
  }
  q.r1 = t1r * w1r - t1i * w1i;
  q.i1 = t1r * w1i + t1i * w1r;
  q.r2 = t2r * w2r - t2i * w2i;
  q.i2 = t2r * w2i + t2i * w2r;
  q.r3 = t3r * w3r - t3i * w3i;
  q.i3 = t3r * w3i + t3i * w3r;
  return q;
}

// Lane-major to element-major: out[k][lane] = in[lane][k].
inline void transpose(Vec& a, Vec& b, Vec& c, Vec& d) {
  const Vec t0 = __builtin_shuffle(a, b, Mask{0, 4, 1, 5});
  const Vec t1 = __builtin_shuffle(a, b, Mask{2, 6, 3, 7});
  const Vec t2 = __builtin_shuffle(c, d, Mask{0, 4, 1, 5});
  const Vec t3 = __builtin_shuffle(c, d, Mask{2, 6, 3, 7});
  a = __builtin_shuffle(t0, t2, Mask{0, 1, 4, 5});
  b = __builtin_shuffle(t0, t2, Mask{2, 3, 6, 7});
  c = __builtin_shuffle(t1, t3, Mask{0, 1, 4, 5});
  d = __builtin_shuffle(t1, t3, Mask{2, 3, 6, 7});
}

}  // namespace

RealFft2048::RealFft2048() {
  // cos and sin of 2 pi k / 2048 for every k, from the first octant by exact symmetries.
  constexpr std::size_t full = size, eighth = size / 8;
  std::vector<double> cos_of(full), sin_of(full);
  for (std::size_t k = 0; k <= eighth; ++k) {
    const double angle = 2.0 * pi * static_cast<double>(k) / static_cast<double>(full);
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
  for (std::size_t n = half; n >= 4; n /= 4) {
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
  for (std::size_t k = 0; k < split_cos_.size(); ++k) {
    split_cos_[k] = static_cast<float>(cos_of[k]);
    split_sin_[k] = static_cast<float>(sin_of[k]);
  }
}

// Stockham radix-4: pass (n, s) reads x[q + s (p + j m)] and writes y[q + s (4 p + j)], j = 0..3.
// The passes alternate between the a and b buffers; after five passes the result is in b.
void RealFft2048::complex_transform() {
  const float* tw = stage_twiddles_.data();

  // First pass, s = 1: lanes run over p; the four outputs of a lane are adjacent, so they are
  // transposed before storing.
  {
    constexpr std::size_t m = half / 4;
    const float* xr = re_a_.data();
    const float* xi = im_a_.data();
    float* yr = re_b_.data();
    float* yi = im_b_.data();
    for (std::size_t p = 0; p < m; p += 4) {
      Quad q = butterfly(load(xr + p), load(xi + p), load(xr + p + m), load(xi + p + m),
                         load(xr + p + 2 * m), load(xi + p + 2 * m), load(xr + p + 3 * m),
                         load(xi + p + 3 * m), load(tw + p), load(tw + m + p),
                         load(tw + 2 * m + p), load(tw + 3 * m + p), load(tw + 4 * m + p),
                         load(tw + 5 * m + p));
      transpose(q.r0, q.r1, q.r2, q.r3);
      transpose(q.i0, q.i1, q.i2, q.i3);
      store(yr + 4 * p, q.r0);
      store(yr + 4 * p + 4, q.r1);
      store(yr + 4 * p + 8, q.r2);
      store(yr + 4 * p + 12, q.r3);
      store(yi + 4 * p, q.i0);
      store(yi + 4 * p + 4, q.i1);
      store(yi + 4 * p + 8, q.i2);
      store(yi + 4 * p + 12, q.i3);
    }
    tw += 6 * m;
  }

  // Later passes, s >= 4: lanes run over q.
  float* xr = re_b_.data();
  float* xi = im_b_.data();
  float* yr = re_a_.data();
  float* yi = im_a_.data();
  for (std::size_t n = half / 4, s = 4; n >= 4; n /= 4, s *= 4) {
    const std::size_t m = n / 4;
    for (std::size_t p = 0; p < m; ++p) {
      const Vec w1r = splat(tw[p]), w1i = splat(tw[m + p]);
      const Vec w2r = splat(tw[2 * m + p]), w2i = splat(tw[3 * m + p]);
      const Vec w3r = splat(tw[4 * m + p]), w3i = splat(tw[5 * m + p]);
      const std::size_t in = s * p;
      const std::size_t out = s * 4 * p;
      const std::size_t sm = s * m;
      // p = 0 has all twiddles 1 (the whole last pass): its products are skipped.
      const bool twiddled = p != 0;
      for (std::size_t q = 0; q < s; q += 4) {
        const Quad r = butterfly(load(xr + in + q), load(xi + in + q), load(xr + in + sm + q),
                                 load(xi + in + sm + q), load(xr + in + 2 * sm + q),
                                 load(xi + in + 2 * sm + q), load(xr + in + 3 * sm + q),
                                 load(xi + in + 3 * sm + q), w1r, w1i, w2r, w2i, w3r, w3i,
                                 twiddled);
        store(yr + out + q, r.r0);
        store(yi + out + q, r.i0);
        store(yr + out + s + q, r.r1);
        store(yi + out + s + q, r.i1);
        store(yr + out + 2 * s + q, r.r2);
        store(yi + out + 2 * s + q, r.i2);
        store(yr + out + 3 * s + q, r.r3);
        store(yi + out + 3 * s + q, r.i3);
      }
    }
    tw += 6 * m;
    std::swap(xr, yr);
    std::swap(xi, yi);
  }
  // Four passes after the first one: the result is back in b.
}

void RealFft2048::transform(const float* input, float* re, float* im) {
  // z[n] = x[2n] + i x[2n + 1]
  for (std::size_t n = 0; n < half; n += 4) {
    const Vec lo = load(input + 2 * n);
    const Vec hi = load(input + 2 * n + 4);
    store(re_a_.data() + n, __builtin_shuffle(lo, hi, Mask{0, 2, 4, 6}));
    store(im_a_.data() + n, __builtin_shuffle(lo, hi, Mask{1, 3, 5, 7}));
  }
  transform_packed(re, im);
}

// With Z the packed transform and Z[1024] = Z[0]:
// 2 X[k] = (Z[k] + conj Z[N-k]) - i e^(-i pi k / N) (Z[k] - conj Z[N-k]).
// Bins k and N - k share their sums and differences; cos(pi (N - k) / N) = -cos(pi k / N).
// `out(k, re, im, mirrored)` receives 2 X for four bins: k .. k + 3, or with `mirrored` the bins
// k + 3 .. k in reversed lanes. Bins 0 and 1024 are left to the caller.
template <typename Out>
void RealFft2048::split(Out&& out) const {
  const float* zr = re_b_.data();
  const float* zi = im_b_.data();
  const Mask reverse{3, 2, 1, 0};
  for (std::size_t k = 1; k <= half / 2; k += 4) {
    const std::size_t m = half - k - 3;
    const Vec a = load(zr + k), b = load(zi + k);
    const Vec c = __builtin_shuffle(load(zr + m), reverse);
    const Vec d = __builtin_shuffle(load(zi + m), reverse);
    const Vec sum_r = a + c, sum_i = b - d;
    const Vec dif_r = a - c, dif_i = b + d;
    const Vec co = load(split_cos_.data() + k), si = load(split_sin_.data() + k);
    const Vec rot_r = co * dif_i - si * dif_r;
    const Vec rot_i = si * dif_i + co * dif_r;
    out(k, sum_r + rot_r, sum_i - rot_i, false);
    out(m, sum_r - rot_r, -sum_i - rot_i, true);
  }
}

void RealFft2048::transform_packed(float* re, float* im) {
  complex_transform();
  const float* zr = re_b_.data();
  const float* zi = im_b_.data();
  re[0] = zr[0] + zi[0];
  im[0] = 0.0f;
  re[half] = zr[0] - zi[0];
  im[half] = 0.0f;
  const Vec halves = splat(0.5f);
  const Mask reverse{3, 2, 1, 0};
  split([&](std::size_t k, Vec re2, Vec im2, bool mirrored) {
    const Vec r = halves * re2, i = halves * im2;
    store(re + k, mirrored ? __builtin_shuffle(r, reverse) : r);
    store(im + k, mirrored ? __builtin_shuffle(i, reverse) : i);
  });
}

void RealFft2048::power_packed(float scale, float floor, float* power) {
  complex_transform();
  const float* zr = re_b_.data();
  const float* zi = im_b_.data();
  const float dc = zr[0] + zi[0], nyquist = zr[0] - zi[0];
  power[0] = std::max(dc * dc * scale, floor);
  power[half] = std::max(nyquist * nyquist * scale, floor);
  // |2 X|^2 is 4 |X|^2 exactly (powers of two only move the exponent), so a quarter of the scale
  // gives the same rounded values as squaring X itself.
  const Vec quarter_scale = splat(scale * 0.25f), floors = splat(floor);
  const Mask reverse{3, 2, 1, 0};
  split([&](std::size_t k, Vec re2, Vec im2, bool mirrored) {
    const Vec p = simd::max((re2 * re2 + im2 * im2) * quarter_scale, floors);
    store(power + k, mirrored ? __builtin_shuffle(p, reverse) : p);
  });
}

}  // namespace sonarel::fingerprint

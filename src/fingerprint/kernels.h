#pragma once

// The per-frame loops of the fingerprint (the FFT passes of RealFft2048, windowing, spreading and
// the peak tests), built twice: with 4-float vectors for every x86-64 processor and with 8-float
// vectors for processors with AVX. Both do the same operations on every value in the same order,
// so they give bit-identical results; the caller picks one at run time.

#include <cstdint>

namespace sonarel::fingerprint::kernels {

// Groups of bins of the peak tests for the narrowest width (4 bins): (1014 - 10) / 4 + 1.
inline constexpr int kMaxBinGroups = 252;

struct Tables {
  const float* twiddles;        // per radix-4 pass: w^p, w^2p, w^3p (real, imaginary), m values each
  const float* pass2_twiddles;  // the second pass's six arrays with every value repeated 4 times
  const float* split_cos;       // cos(pi k / 1024), k = 0..515
  const float* split_sin;       // sin(pi k / 1024), k = 0..515
};

// The packed input (even values in re_a, odd values in im_a) and the scratch space; overwritten.
struct Buffers {
  float* re_a;
  float* im_a;
  float* re_b;
  float* im_b;
};

namespace sse {
#include "fingerprint/kernel_functions.inc"
}  // namespace sse

namespace avx {
#include "fingerprint/kernel_functions.inc"
}  // namespace avx

}  // namespace sonarel::fingerprint::kernels

namespace sonarel::fingerprint {

// The vector width of the per-frame loops: `widest` uses 8-float vectors where the processor has
// AVX, `narrow` always 4-float ones. Both give the same results bit for bit.
enum class VectorWidth { widest, narrow };

// The per-frame loops of one vector width.
struct FrameKernels {
  bool wide;  // 8-float vectors
  decltype(&kernels::sse::transform) transform;
  decltype(&kernels::sse::power) power;
  decltype(&kernels::sse::window) window;
  decltype(&kernels::sse::spread) spread;
  decltype(&kernels::sse::frequency_tests) frequency_tests;
  decltype(&kernels::sse::peak_bins) peak_bins;
};

// The loops of the width; the processor is asked about AVX here and nowhere else.
const FrameKernels& frame_kernels(VectorWidth width);

}  // namespace sonarel::fingerprint

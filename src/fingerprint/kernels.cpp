/*
 * Keeps one constant table of loops per vector width and picks between them at run time. The
 * returned reference is to a static table, so it stays valid for the life of the process.
 */
#include "fingerprint/kernels.h"

namespace sonarel::fingerprint {
namespace {

// Entries are positional and must follow the member order of FrameKernels.
constexpr FrameKernels kNarrowKernels{false,
                                      kernels::sse::transform,
                                      kernels::sse::power,
                                      kernels::sse::window,
                                      kernels::sse::spread,
                                      kernels::sse::frequency_tests,
                                      kernels::sse::peak_bins};

constexpr FrameKernels kWideKernels{true,
                                    kernels::avx::transform,
                                    kernels::avx::power,
                                    kernels::avx::window,
                                    kernels::avx::spread,
                                    kernels::avx::frequency_tests,
                                    kernels::avx::peak_bins};

bool processor_has_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace

const FrameKernels& frame_kernels(VectorWidth width) {
  // Detected on the first call only; later calls reuse the answer.
  static const bool has_avx = processor_has_avx();
  // Without AVX, widest gets the narrow table too.
  return width == VectorWidth::widest && has_avx ? kWideKernels : kNarrowKernels;
}

}  // namespace sonarel::fingerprint

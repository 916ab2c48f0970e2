// The FFT passes with 8-float vectors; this file alone is compiled for AVX and is called only
// after the processor has been found to support it.
#define SONAREL_KERNEL_LANES 8
#define SONAREL_KERNEL_ISA avx
#include "fingerprint/kernels.inc"

// The FFT passes with 4-float vectors (SSE2, every x86-64 processor).
#define SONAREL_KERNEL_LANES 4
#define SONAREL_KERNEL_ISA sse
#include "fingerprint/kernels.inc"

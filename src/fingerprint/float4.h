#pragma once

// Four floats handled together with the compiler's generic vectors (SSE registers on x86-64).
// Every lane sees the same operations in the same order as a scalar loop would, so results do
// not depend on whether the compiler maps them to one instruction or to four.

#include <cstring>

namespace sonarel::fingerprint::simd {

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

inline Float4 load(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 splat(float x) { return Float4{x, x, x, x}; }

// The larger of each pair; the values compared here are never NaN.
inline Float4 max(Float4 a, Float4 b) { return a > b ? a : b; }

inline bool any(Mask4 m) {
#if defined(__SSE__)
  return __builtin_ia32_movmskps((Float4)m) != 0;  // bit pattern, not a conversion
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

}  // namespace sonarel::fingerprint::simd

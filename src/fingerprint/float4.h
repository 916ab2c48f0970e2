#pragma once

// Four floats handled together with the compiler's generic vectors (SSE registers on x86-64).
// Every lane sees the same operations in the same order as a scalar loop would, so results do
// not depend on whether the compiler maps them to one instruction or to four.

#include <cstring>

namespace sonarel::fingerprint::simd {

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

inline Float4 load(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace sonarel::fingerprint::simd

#pragma once

#include <cstdint>
#include <span>

namespace sonarel::recognition {

// Cryptographically strong random bytes. Never fails: a system without a working random
// source cannot be used safely, so an implementation ends the process instead.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

}  // namespace sonarel::recognition

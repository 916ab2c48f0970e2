#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace sonarel::recognition {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// The computer's wall clock.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// Cryptographically strong random bytes. Never fails: a system without a working random
// source cannot be used safely, so an implementation ends the process instead.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

}  // namespace sonarel::recognition

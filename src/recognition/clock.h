#pragma once

#include <chrono>

namespace sonarel::recognition {

// The wall clock a request is stamped with; tests pass a fixed one.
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

}  // namespace sonarel::recognition

#pragma once

#include "recognition/random_source.h"

namespace sonarel::recognition {

// The system's preferred cryptographic random generator.
class BCryptRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> bytes) override;
};

}  // namespace sonarel::recognition

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "recognition/clock.h"
#include "recognition/https_client.h"
#include "recognition/random_source.h"

namespace sonarel::recognition::testing {

// Records the request and gives back a prepared answer.
class FakeClient final : public HttpsClient {
 public:
  explicit FakeClient(std::expected<HttpsResponse, TransportFailure> answer) : answer_(std::move(answer)) {}

  std::expected<HttpsResponse, TransportFailure> post(const HttpsRequest& request,
                                                      std::chrono::milliseconds deadline) override {
    requests.push_back(request);
    deadlines.push_back(deadline);
    return answer_;
  }

  std::vector<HttpsRequest> requests;
  std::vector<std::chrono::milliseconds> deadlines;

 private:
  std::expected<HttpsResponse, TransportFailure> answer_;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point at) : at_(at) {}
  std::chrono::system_clock::time_point now() const override { return at_; }

 private:
  std::chrono::system_clock::time_point at_;
};

// Bytes 0, 1, 2, ... continuing across calls, so every identifier differs.
class CountingRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> bytes) override {
    for (auto& byte : bytes) byte = next_++;
  }

 private:
  std::uint8_t next_ = 0;
};

}  // namespace sonarel::recognition::testing

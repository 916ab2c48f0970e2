#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <chrono>

#include "audio/capture_device.h"
#include "audio/sample_buffer.h"

namespace sonarel::audio {

// How long the device may stay quiet before the capture counts as broken.
inline constexpr std::chrono::milliseconds kWakeUpLimit{1000};

// Turns device bytes into samples: pairs taken low byte first; an odd byte waits for the next packet.
class ByteQueue {
 public:
  void append(const Packet& packet);
  void append_bytes(const std::uint8_t* bytes, std::size_t count);
  // Moves every complete pair into `samples`.
  void drain_into(std::vector<std::int16_t>& samples);
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The capture thread's work: open the device, report readiness, then append every
// packet to `buffer` until `stop` is set. Returns a failure text, or none after a stop.
std::optional<std::string> capture_sound(CaptureDevice& device, SampleBuffer& buffer,
                                         const std::atomic<bool>& stop,
                                         const std::function<void()>& report_ready);

}  // namespace sonarel::audio

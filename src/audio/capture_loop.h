#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture_device.h"
#include "audio/sample_buffer.h"

namespace sonarel::audio {

// How long the device may stay quiet before the capture counts as broken.
inline constexpr std::chrono::milliseconds kWakeUpLimit{1000};
// For a device whose quiet is silence: how often the capture looks at its clock; how long
// the device must have sent nothing before its quiet counts as silence (a stream that
// plays but stutters is never padded); and how far the recording may then trail the clock.
inline constexpr std::chrono::milliseconds kSilenceCheck{100};
inline constexpr std::chrono::milliseconds kQuietBeforeSilence{500};
inline constexpr std::chrono::milliseconds kSilenceAllowance{200};

// Turns device bytes into samples: pairs taken low byte first; an odd byte waits for the next packet.
class ByteQueue {
 public:
  void append(const Packet& packet);
  void append_bytes(const std::uint8_t* bytes, std::size_t count);
  // Appends every complete pair to `samples`.
  void drain_into(std::vector<std::int16_t>& samples);
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The capture thread's work: open the device, report readiness, then append every
// packet to `buffer` until `stop` is set. Returns a failure text, or none after a stop.
// After every wait, woken or not, every waiting packet is read: a thread that wakes late
// finds several, and a device that stops signalling (or fails) is still asked.
// A device with a running time never fails for being quiet: the time it sends nothing
// is recorded as silence, so the recorded length keeps pace with its clock.
std::optional<std::string> capture_sound(CaptureDevice& device, SampleBuffer& buffer,
                                         const std::atomic<bool>& stop,
                                         const std::function<void()>& report_ready);

}  // namespace sonarel::audio

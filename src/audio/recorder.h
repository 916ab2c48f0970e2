#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture_device.h"
#include "audio/sample_buffer.h"

namespace sonarel::audio {

// How many samples `seconds` stands for, capped at `available`: truncated toward zero,
// negative and NaN giving 0, values beyond the unsigned 64-bit range giving its maximum.
std::size_t sample_count_for(double seconds, std::size_t available);

// One running capture: a capture thread appending microphone samples (16 000 Hz mono,
// signed 16-bit) to a buffer that this object reads. The buffer holds the newest
// kHeldSeconds and counts the rest, so a capture may run for hours. Stopped when destroyed.
class Recorder {
 public:
  // Starts the capture thread, which makes its device with `make_device`, and waits
  // until it runs or reports why it cannot.
  static std::expected<Recorder, std::string> start(CaptureDeviceFactory make_device);

  Recorder(Recorder&& other) noexcept = default;
  Recorder& operator=(Recorder&& other) noexcept;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // How long the capture has recorded in all, by its sample count.
  [[nodiscard]] double recorded_seconds() const;
  // The newest samples covering at most `seconds` (and at most kHeldSeconds), in
  // recording order.
  [[nodiscard]] std::vector<std::int16_t> latest_samples(double seconds) const;
  // The capture thread's failure text, if it ended with one.
  [[nodiscard]] std::optional<std::string> failure() const;
  // Asks the capture thread to end and waits until it has.
  void stop();

 private:
  Recorder(std::shared_ptr<SampleBuffer> buffer, std::shared_ptr<std::atomic<bool>> stop_flag,
           std::shared_ptr<FailureSlot> failure, std::thread thread);

  std::shared_ptr<SampleBuffer> buffer_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  std::shared_ptr<FailureSlot> failure_;
  std::thread thread_;
};

}  // namespace sonarel::audio

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture_device.h"
#include "audio/capture_failure.h"
#include "audio/sample_buffer.h"

namespace sonarel::audio {

// How many samples `seconds` stands for, capped at `available`: truncated toward zero,
// negative and NaN giving 0, values beyond the unsigned 64-bit range giving its maximum.
std::size_t sample_count_for(double seconds, std::size_t available);

// A stretch of the recording read in one go: the samples from `first` (a sample count)
// up to `total`, what the recording still holds of them, and where it last broke.
struct RecordingRead {
  std::uint64_t total = 0;
  std::uint64_t first = 0;  // the count of the first sample in `samples`
  std::vector<std::int16_t> samples;
  std::optional<std::uint64_t> last_break;
};

// How long a stop waits for the capture thread to end before it lets go of it: a thread
// that goes round its loop ends within one wait of the device (kWakeUpLimit).
inline constexpr std::chrono::milliseconds kStopWait{1500};
// How many capture threads stuck in drivers may be left behind at once; beyond that no
// capture starts until one of them ends.
inline constexpr std::size_t kMostLeftBehind = 4;

// What a recorder and its capture thread share; the thread keeps it alive as long as it
// runs, so a recorder may let go of a thread that does not end.
struct CaptureShared;

// One running capture: a capture thread appending microphone samples (16 000 Hz mono,
// signed 16-bit) to a buffer that this object reads. The buffer holds the newest
// kHeldSeconds and counts the rest, so a capture may run for hours. Stopped when destroyed.
class Recorder {
 public:
  // Starts the capture thread, which makes its device with `make_device`, and waits
  // until it runs or reports why it cannot; with `limit`, at most that long, after which
  // the thread is left behind and the start fails ("the sound device did not answer").
  // While a capture thread that was left behind has not ended, the endpoint it was in is
  // not opened again (kStopWait given to one that is ending): the open fails as
  // unanswered, saying that restarting sonarel helps. Other endpoints open, unless
  // kMostLeftBehind threads are left behind.
  static std::expected<Recorder, CaptureFailure> start(CaptureDeviceFactory make_device,
                                                       std::optional<std::chrono::milliseconds> limit = std::nullopt);

  Recorder(Recorder&& other) noexcept = default;
  Recorder& operator=(Recorder&& other) noexcept;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // How long the capture has recorded in all, by its sample count.
  [[nodiscard]] double recorded_seconds() const;
  [[nodiscard]] std::uint64_t recorded_samples() const;
  // The newest samples covering at most `seconds` (and at most kHeldSeconds), in
  // recording order.
  [[nodiscard]] std::vector<std::int16_t> latest_samples(double seconds) const;
  // Everything recorded from the sample count `from` on that is still held, with the
  // count and the latest break, under one lock.
  [[nodiscard]] RecordingRead read_from(std::uint64_t from) const;
  // The capture thread's failure text, if it ended with one.
  [[nodiscard]] std::optional<std::string> failure() const;
  // What the capture has to tell the user (the endpoint it moved to, the chosen device
  // that was missing), each once.
  [[nodiscard]] CaptureNote take_news();
  // Asks the capture thread to release its device and open it again between reads.
  void reopen();
  // Asks the capture thread to end and waits until it has, at most kStopWait; a thread
  // that has not ended by then is left behind as abandon() does.
  void stop();
  // Asks the capture thread to end without waiting for it: a thread stuck in a driver
  // call is left behind with what it shares, and joined later once it has ended.
  void abandon();

 private:
  Recorder(std::shared_ptr<CaptureShared> shared, std::thread thread);

  std::shared_ptr<CaptureShared> shared_;
  std::thread thread_;
};

// Whether a capture thread that was let go of is still running (in a driver call that
// has not returned).
bool capture_left_behind();

}  // namespace sonarel::audio

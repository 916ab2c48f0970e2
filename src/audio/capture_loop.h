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
// For such a device: a round of the capture that ends this long after the last one came
// late (the thread was held up); and how much less sound than that round's time the device
// may send before the rest counts as lost.
inline constexpr std::chrono::milliseconds kLateRound{300};
inline constexpr std::chrono::milliseconds kLostBeforeBreak{500};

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

// How long the recording must have heard only silence before the capture asks the system
// whether its default endpoint moved (a system that sends no notification of it).
inline constexpr double kSilenceBeforeDefaultCheck = 5.0;
// Samples no louder than this count as silence for that check.
inline constexpr int kSilentLevel = 8;

// What the capture thread is told from outside while it runs.
struct CaptureSignals {
  const std::atomic<bool>& stop;    // end the capture
  std::atomic<bool>& reopen;        // release the device and open it again (after a sleep)
};

// What the capture thread shares with its readers besides the signals.
struct CaptureOutputs {
  SampleBuffer& buffer;
  CaptureNews& news;
};

// The capture thread's work: make and open a device through `gate`, report readiness,
// then append every packet to the buffer until the stop signal. Returns the failure, or
// none after a stop; a device that fails while it runs fails as one that may come back.
// After every wait, woken or not, every waiting packet is read: a thread that wakes late
// finds several, and a device that stops signalling (or fails) is still asked.
// A device with a running time never fails for being quiet: the time it sends nothing
// after its last sound is recorded as silence, once a round that came on time finds it
// still quiet. Sound it could not keep while the capture was held up (less sound than the
// time held up) is lost: the buffer marks a break before what it kept, and that time is
// never recorded as silence.
// Between reads the device is released and a new one made and opened when the reopen
// signal comes or the system's default endpoint moved (then its name goes to the news);
// the buffer then marks the break. A chosen device that is missing when a device opens
// goes to the news too, once for as long as it stays missing. A device that cannot be
// opened again ends the capture with its failure. The gate is left each time a device has
// been released.
std::optional<CaptureFailure> capture_sound(const CaptureDeviceFactory& make_device, const CaptureOutputs& outputs,
                                            const CaptureSignals& signals, const std::function<void()>& report_ready,
                                            EndpointGate& gate);

}  // namespace sonarel::audio

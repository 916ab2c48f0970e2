#include "audio/capture_loop.h"

#include <algorithm>
#include <expected>
#include <memory>
#include <span>

namespace sonarel::audio {

void ByteQueue::append(const Packet& packet) {
  const std::size_t count = std::size_t{packet.frames} * 2;
  if (packet.silent || packet.data == nullptr) {
    bytes_.insert(bytes_.end(), count, std::uint8_t{0});
  } else {
    append_bytes(packet.data, count);
  }
}

void ByteQueue::append_bytes(const std::uint8_t* bytes, std::size_t count) {
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void ByteQueue::drain_into(std::vector<std::int16_t>& samples) {
  const std::size_t pairs = bytes_.size() / 2;
  samples.reserve(samples.size() + pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto lo = static_cast<std::uint16_t>(bytes_[2 * i]);
    const auto hi = static_cast<std::uint16_t>(bytes_[2 * i + 1]);
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo)));
  }
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(pairs * 2));
}

namespace {

// Samples that `time` stands for at the capture rate, rounded down.
std::uint64_t samples_in(std::chrono::nanoseconds time) {
  if (time.count() <= 0) return 0;
  // In two parts, so that no product overflows however long the clock has run.
  const auto seconds = static_cast<std::uint64_t>(time.count() / 1'000'000'000);
  const auto rest = static_cast<std::uint64_t>(time.count() % 1'000'000'000);
  const auto rate = static_cast<std::uint64_t>(kSampleRate);
  return seconds * rate + rest * rate / 1'000'000'000;
}

// Where the device last sent sound (or was opened): its clock then, and the recording's
// count after that sound. Quiet is counted from here only, so that time lost before it
// (sound the device could not keep while the capture was held up) never becomes silence.
struct LastSound {
  std::chrono::nanoseconds clock{0};
  std::uint64_t recorded = 0;
};

// Counts zeros while the recording trails the device's clock since its last sound by more
// than the allowance. However long the quiet (a machine that slept), the ring writes at
// most what it holds.
void pad_quiet_time(std::chrono::nanoseconds running, const LastSound& last, SampleRing& samples) {
  const std::uint64_t due = last.recorded + samples_in(running - last.clock - kSilenceAllowance);
  if (samples.total() < due) samples.append_zeros(due - samples.total());
}

// Why one device's capture ended without a failure.
enum class SessionEnd {
  stopped,  // the stop signal
  reopen,   // the reopen signal: open the same choice again
  moved,    // the system's default moved: open the new one
};

// Counts how long the recording has heard only silence, and says when that reaches the
// time after which the default endpoint is looked at.
class SilenceWatch {
 public:
  void heard(std::span<const std::int16_t> samples) {
    const bool quiet = std::ranges::all_of(samples, [](std::int16_t s) { return s >= -kSilentLevel && s <= kSilentLevel; });
    quiet_ = quiet ? quiet_ + samples.size() : 0;
  }
  void heard_silence(std::uint64_t count) { quiet_ += count; }
  // True once per stretch of kSilenceBeforeDefaultCheck seconds of silence.
  bool due() {
    if (static_cast<double>(quiet_) < kSilenceBeforeDefaultCheck * kSampleRate) return false;
    quiet_ = 0;
    return true;
  }

 private:
  std::uint64_t quiet_ = 0;
};

std::expected<SessionEnd, CaptureFailure> capture_session(CaptureDevice& device, SampleBuffer& buffer,
                                                           const CaptureSignals& signals,
                                                           const std::function<void()>& report_ready,
                                                           EndpointGate& gate) {
  if (auto opened = device.open(gate); !opened) return std::unexpected(std::move(opened.error()));
  const auto started = device.running_time();
  const std::uint64_t opened_at = [&] {
    std::lock_guard lock(buffer.mutex);
    return buffer.samples.total();
  }();
  report_ready();

  const bool quiet_is_silence = started.has_value();
  const auto wait_limit = quiet_is_silence ? std::chrono::milliseconds(kSilenceCheck) : kWakeUpLimit;
  LastSound last_sound{started.value_or(std::chrono::nanoseconds{0}), opened_at};
  std::chrono::nanoseconds last_round = last_sound.clock;
  bool sounded = false;
  ByteQueue queue;
  SilenceWatch silence;
  std::vector<std::int16_t> arrived;
  const auto consume = [&](const Packet& packet) {
    queue.append(packet);
    sounded = true;
  };
  for (;;) {
    if (signals.stop.load()) {
      device.stop();
      return SessionEnd::stopped;
    }
    if (signals.reopen.exchange(false)) return SessionEnd::reopen;
    if (device.default_moved(silence.due())) return SessionEnd::moved;
    const bool woken = device.wait(wait_limit);
    sounded = false;
    const std::uint64_t before_round = [&] {
      std::lock_guard lock(buffer.mutex);
      return buffer.samples.total();
    }();
    // Every waiting packet, until the device has none, each appended as it is read, so
    // that a failure keeps what came before it. A stop ends the reading too, in case a
    // broken driver never runs dry.
    for (;;) {
      auto read = device.read_packet(consume);
      if (!read) return std::unexpected(CaptureFailure{std::move(read.error())});
      if (!*read) break;
      // Converted before the lock: the buffer's lock is held for the append alone.
      arrived.clear();
      queue.drain_into(arrived);
      silence.heard(arrived);
      {
        std::lock_guard lock(buffer.mutex);
        buffer.samples.append(arrived);
      }
      if (signals.stop.load()) break;
    }
    if (!woken && !sounded && !quiet_is_silence) {
      return std::unexpected(CaptureFailure{"the microphone stopped sending sound"});
    }
    if (!quiet_is_silence) continue;
    const auto running = device.running_time().value_or(last_round);
    const auto round = running - last_round;
    last_round = running;
    // A round that comes late was held up (a busy machine, a stopped process): what the
    // device sent meanwhile waits in it and is read now, or in the next round.
    const bool late = round > kLateRound;
    std::lock_guard lock(buffer.mutex);
    if (sounded) {
      // Less sound than the time held up: the device could not keep the rest. That is lost
      // sound, a break in the recording before what it kept, not silence.
      const std::uint64_t kept = buffer.samples.total() - before_round;
      if (late && samples_in(round) > kept + samples_in(kLostBeforeBreak)) buffer.last_break = before_round;
      last_sound = {running, buffer.samples.total()};
    } else if (!late && running - last_sound.clock >= kQuietBeforeSilence) {
      // Quiet only once a round on time found the device with nothing to send.
      const std::uint64_t before = buffer.samples.total();
      pad_quiet_time(running, last_sound, buffer.samples);
      silence.heard_silence(buffer.samples.total() - before);
    }
  }
}

}  // namespace

std::optional<CaptureFailure> capture_sound(const CaptureDeviceFactory& make_device, const CaptureOutputs& outputs,
                                            const CaptureSignals& signals, const std::function<void()>& report_ready,
                                            EndpointGate& gate) {
  bool first = true;
  bool moved = false;
  bool choice_was_missing = false;
  for (;;) {
    // Left once the device is gone (declared before it), whichever way the session ends.
    const std::unique_ptr<EndpointGate, void (*)(EndpointGate*)> leaves(&gate, [](EndpointGate* g) { g->leave(); });
    std::unique_ptr<CaptureDevice> device = make_device();
    auto ended = capture_session(*device, outputs.buffer, signals, [&] {
      // Told before the ready report, so that the reader finds it at once; a choice that
      // stays missing across reopenings is told once.
      const std::optional<std::string> missing = device->missing_choice();
      if (missing && !choice_was_missing) {
        std::lock_guard lock(outputs.news.mutex);
        outputs.news.note.missing_choice = *missing;
      }
      choice_was_missing = missing.has_value();
      if (first) {
        first = false;
        report_ready();
        return;
      }
      {
        std::lock_guard lock(outputs.buffer.mutex);
        outputs.buffer.last_break = outputs.buffer.samples.total();
      }
      if (moved) {
        std::lock_guard lock(outputs.news.mutex);
        outputs.news.note.now_listening_to = device->name();
      }
    }, gate);
    if (!ended) return std::move(ended.error());
    if (*ended == SessionEnd::stopped) return std::nullopt;
    moved = *ended == SessionEnd::moved;
    // Everything of the old device is released before the new one is made and opened.
  }
}

}  // namespace sonarel::audio

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture_device.h"

namespace sonarel::audio::testing {

// What the device does once its scripted packets are used up.
enum class WhenIdle {
  wait_for_finish,  // wake without data as soon as the test calls finish(), else after the limit
  never_wake,       // every wait runs into its limit
  quiet_at_once,    // every wait reports no wake-up at once (a loopback endpoint while nothing plays)
  hang,             // the wait does not return until the test calls finish() (a stuck driver)
  stepped,          // every wait, scripted or not, waits for the test's next step()
};

struct FakePacket {
  std::vector<std::uint8_t> bytes;  // frames * 2 bytes
  std::uint32_t frames = 0;
  bool silent = false;
};

// The script and the observations, shared between the test and the capture thread.
//
// Like a real endpoint, the device signals its event once per wake-up however many
// packets arrived behind it (the event resets itself when a wait returns), and a reader
// that takes only one packet per wake-up leaves the rest waiting.
struct FakeDeviceControl {
  std::optional<std::string> open_failure;
  CaptureFailure::Kind open_failure_kind = CaptureFailure::Kind::passing;
  bool throw_on_open = false;
  // The endpoint each open enters first; with `hang_in_open` the open then does not return
  // until the test calls finish() (a driver that never answers its set-up), and fails.
  std::string endpoint = "{fake-endpoint}";
  bool hang_in_open = false;
  // Failures of the next opens, one each, before `open_failure` applies.
  std::deque<std::string> open_failures;
  // The endpoint's name; the device made after the default moved takes the next of
  // `later_names`.
  std::string name = "Microphone";
  std::deque<std::string> later_names;
  // The chosen device that each open finds missing (the default opened in its place).
  std::optional<std::string> missing_choice;
  // The system's default moved: told by a notification, or only seen when asked.
  std::atomic<bool> notified_move{false};
  std::atomic<bool> move_seen_when_asked{false};
  std::atomic<int> asked_system{0};  // how often the device was asked to compare ids
  std::atomic<int> opens{0};
  // Each wake-up's packets. `packets` are the simple script: one packet per wake-up.
  std::deque<std::vector<FakePacket>> wake_ups;
  std::deque<FakePacket> packets;
  // Once the script is used up, reading fails (or throws). The failure wakes the waiting
  // capture, unless `failure_wakes` is false: then only a read after an unwoken wait
  // finds it, as with a removed output device that stops signalling.
  std::optional<std::string> read_failure_after_packets;
  bool throw_on_read_after_packets = false;
  bool failure_wakes = true;
  WhenIdle when_idle = WhenIdle::wait_for_finish;
  // Set: the device has a stream clock (loopback), read from `clock` in nanoseconds.
  // With `clock_restarts_at_open`, as a WASAPI stream's, each open starts it again at 0:
  // the device reports the time since its own open.
  bool has_running_time = false;
  bool clock_restarts_at_open = false;
  std::atomic<std::int64_t> clock{0};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<FakePacket> waiting;  // signalled, not yet read
  bool idle = false;      // every scripted wake-up has been signalled and the capture waits again
  bool finished = false;  // the test let the device go
  bool stopped = false;   // the capture loop called stop()
  bool released = false;  // the capture thread has destroyed the device
  std::uint64_t waits = 0;  // waits begun
  std::uint64_t reads = 0;  // packets read
  std::chrono::milliseconds release_delay{0};  // how long destroying the device takes
  std::chrono::milliseconds last_limit{0};
  bool awaiting_step = false;  // stepped: the capture waits for the test's next step
  int pending_steps = 0;

  void finish() {
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }
  // With WhenIdle::stepped: sets the clock, lets the capture go one round with `packets`
  // arriving for it (none: a quiet round), and returns once that round is over.
  void step(std::int64_t clock_ns, std::vector<FakePacket> packets = {}) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return awaiting_step; });
    clock = clock_ns;
    if (!packets.empty()) wake_ups.push_back(std::move(packets));
    const std::uint64_t begun = waits;
    ++pending_steps;
    changed.notify_all();
    changed.wait(lock, [&] { return awaiting_step && waits > begun; });
  }
  void wait_until_idle() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return idle; });
  }
  // Returns once the capture has gone round its loop after this call: what it saw of the
  // device then (its clock, its packets) is in the recording.
  void wait_for_a_round() {
    std::unique_lock lock(mutex);
    const std::uint64_t begun = waits;
    changed.wait(lock, [&] { return waits >= begun + 2; });
  }

  static FakePacket audible(std::vector<std::int16_t> samples) {
    FakePacket packet;
    for (std::int16_t sample : samples) {
      const auto value = static_cast<std::uint16_t>(sample);
      packet.bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
      packet.bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    packet.frames = static_cast<std::uint32_t>(samples.size());
    return packet;
  }
  static FakePacket silence(std::uint32_t frames) {
    // Garbage bytes that must not be read.
    return FakePacket{std::vector<std::uint8_t>(std::size_t{frames} * 2, 0x7F), frames, true};
  }
};

class FakeCaptureDevice final : public CaptureDevice {
 public:
  explicit FakeCaptureDevice(std::shared_ptr<FakeDeviceControl> control) : control_(std::move(control)) {
    std::lock_guard lock(control_->mutex);
    for (auto& packet : control_->packets) control_->wake_ups.push_back({std::move(packet)});
    control_->packets.clear();
  }
  ~FakeCaptureDevice() override {
    std::this_thread::sleep_for(control_->release_delay);
    std::lock_guard lock(control_->mutex);
    control_->released = true;
  }

  std::expected<void, CaptureFailure> open(EndpointGate& gate) override {
    if (control_->throw_on_open) throw std::runtime_error("device exploded");
    if (auto entered = gate.enter(control_->endpoint); !entered) return std::unexpected(std::move(entered.error()));
    std::unique_lock lock(control_->mutex);
    ++control_->opens;
    if (control_->hang_in_open) {
      control_->changed.notify_all();
      control_->changed.wait(lock, [this] { return control_->finished; });
      return std::unexpected(CaptureFailure{"the driver came back too late"});
    }
    if (!control_->open_failures.empty()) {
      std::string failure = std::move(control_->open_failures.front());
      control_->open_failures.pop_front();
      return std::unexpected(CaptureFailure{std::move(failure)});
    }
    if (control_->open_failure) return std::unexpected(CaptureFailure{*control_->open_failure, control_->open_failure_kind});
    name_ = control_->name;
    missing_choice_ = control_->missing_choice;
    if (control_->clock_restarts_at_open) opened_at_ = control_->clock.load();
    return {};
  }

  std::string name() override { return name_; }
  std::optional<std::string> missing_choice() override { return missing_choice_; }

  bool default_moved(bool ask_system) override {
    bool moved = control_->notified_move.exchange(false);
    if (ask_system) {
      ++control_->asked_system;
      moved = control_->move_seen_when_asked.exchange(false) || moved;
    }
    if (moved) {
      std::lock_guard lock(control_->mutex);
      if (!control_->later_names.empty()) {
        control_->name = std::move(control_->later_names.front());
        control_->later_names.pop_front();
      }
    }
    return moved;
  }

  bool wait(std::chrono::milliseconds limit) override {
    std::unique_lock lock(control_->mutex);
    control_->last_limit = limit;
    ++control_->waits;
    control_->changed.notify_all();
    if (control_->when_idle == WhenIdle::stepped) {
      control_->awaiting_step = true;
      control_->changed.notify_all();
      control_->changed.wait(lock, [this] { return control_->pending_steps > 0 || control_->finished; });
      control_->awaiting_step = false;
      if (control_->pending_steps == 0) return false;
      --control_->pending_steps;
      if (control_->wake_ups.empty()) return false;
      for (auto& packet : control_->wake_ups.front()) control_->waiting.push_back(std::move(packet));
      control_->wake_ups.pop_front();
      return true;
    }
    if (!control_->wake_ups.empty()) {
      auto& next = control_->wake_ups.front();
      for (auto& packet : next) control_->waiting.push_back(std::move(packet));
      control_->wake_ups.pop_front();
      return true;
    }
    if (failing() && control_->failure_wakes) return true;
    control_->idle = true;
    control_->changed.notify_all();
    if (control_->when_idle == WhenIdle::quiet_at_once) {
      control_->changed.wait_for(lock, std::chrono::milliseconds(1), [] { return false; });
      return false;
    }
    if (control_->when_idle == WhenIdle::hang) {
      control_->changed.wait(lock, [this] { return control_->finished; });
      return false;
    }
    if (control_->when_idle == WhenIdle::never_wake) {
      control_->changed.wait_for(lock, limit, [] { return false; });
      return false;
    }
    return control_->changed.wait_for(lock, limit, [this] { return control_->finished; });
  }

  std::expected<bool, std::string> read_packet(const std::function<void(const Packet&)>& consume) override {
    std::unique_lock lock(control_->mutex);
    if (control_->waiting.empty()) {
      if (!control_->wake_ups.empty()) return false;  // the next packets have not arrived yet
      if (control_->throw_on_read_after_packets) throw std::runtime_error("driver fault");
      if (control_->read_failure_after_packets) return std::unexpected(*control_->read_failure_after_packets);
      return false;
    }
    current_ = std::move(control_->waiting.front());
    control_->waiting.pop_front();
    ++control_->reads;
    lock.unlock();
    if (current_.frames != 0) consume(Packet{current_.bytes.data(), current_.frames, current_.silent});
    return true;
  }

  void stop() override {
    std::lock_guard lock(control_->mutex);
    control_->stopped = true;
  }

  std::optional<std::chrono::nanoseconds> running_time() override {
    if (!control_->has_running_time) return std::nullopt;
    return std::chrono::nanoseconds(control_->clock.load() - opened_at_);
  }

 private:
  bool failing() const { return control_->read_failure_after_packets || control_->throw_on_read_after_packets; }

  std::shared_ptr<FakeDeviceControl> control_;
  FakePacket current_;
  std::string name_;
  std::optional<std::string> missing_choice_;
  std::int64_t opened_at_ = 0;  // the clock at open, when the device's clock restarts there
};

inline CaptureDeviceFactory fake_device(std::shared_ptr<FakeDeviceControl> control) {
  return [control] { return std::make_unique<FakeCaptureDevice>(control); };
}

}  // namespace sonarel::audio::testing

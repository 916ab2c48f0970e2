#include "audio/recorder.h"

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "audio/capture_loop.h"
#include "audio/startup_channel.h"

namespace sonarel::audio {
namespace {

constexpr const char* kStoppedUnexpectedly = "the recording thread stopped unexpectedly";

void set_failure(FailureSlot& slot, std::string text) {
  std::lock_guard lock(slot.mutex);
  slot.text = std::move(text);
}

void capture_thread(CaptureDeviceFactory make_device, std::shared_ptr<SampleBuffer> buffer,
                    std::shared_ptr<std::atomic<bool>> stop_flag, std::shared_ptr<FailureSlot> failure,
                    StartupChannel::Sender sender) {
  bool running = false;
  try {
    // The device joins this thread to COM first and leaves it last.
    std::unique_ptr<CaptureDevice> device = make_device();
    auto failed = capture_sound(*device, *buffer, *stop_flag, [&] {
      sender.send(Ready{});
      running = true;
    });
    if (failed) {
      sender.send(*failed);
      set_failure(*failure, std::move(*failed));
    }
  } catch (...) {
    // Before the ready report the closing sender tells Recorder::start; afterwards
    // the recognition loop learns it from the failure slot.
    if (running) set_failure(*failure, kStoppedUnexpectedly);
  }
}

}  // namespace

std::size_t sample_count_for(double seconds, std::size_t available) {
  const double wanted = seconds * kSampleRate;
  if (!(wanted > 0.0)) return 0;  // negative, zero and NaN
  constexpr double kBeyondRange = 18446744073709551616.0;  // 2^64
  if (wanted >= kBeyondRange) return available;
  const auto count = static_cast<std::uint64_t>(wanted);
  return count < available ? static_cast<std::size_t>(count) : available;
}

std::expected<Recorder, std::string> Recorder::start(CaptureDeviceFactory make_device) {
  auto buffer = std::make_shared<SampleBuffer>();
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto failure = std::make_shared<FailureSlot>();
  auto channel = std::make_shared<StartupChannel>();

  std::thread thread;
  try {
    thread = std::thread(capture_thread, std::move(make_device), buffer, stop_flag, failure,
                         StartupChannel::Sender(channel));
  } catch (const std::system_error&) {
    return std::unexpected("the recording thread could not be started");
  }

  auto report = channel->receive();
  if (report && std::holds_alternative<Ready>(*report)) {
    return Recorder(std::move(buffer), std::move(stop_flag), std::move(failure), std::move(thread));
  }
  // A thread that failed to start has nothing left to do but release its device, so
  // waiting for it is short. It is never detached: a thread detached while it is
  // ending can have its runtime record reused by the next thread before it is done
  // with it, which crashes either thread.
  thread.join();
  if (!report) return std::unexpected(kStoppedUnexpectedly);
  return std::unexpected(std::move(std::get<std::string>(*report)));
}

Recorder::Recorder(std::shared_ptr<SampleBuffer> buffer, std::shared_ptr<std::atomic<bool>> stop_flag,
                   std::shared_ptr<FailureSlot> failure, std::thread thread)
    : buffer_(std::move(buffer)),
      stop_flag_(std::move(stop_flag)),
      failure_(std::move(failure)),
      thread_(std::move(thread)) {}

Recorder& Recorder::operator=(Recorder&& other) noexcept {
  if (this != &other) {
    stop();
    buffer_ = std::move(other.buffer_);
    stop_flag_ = std::move(other.stop_flag_);
    failure_ = std::move(other.failure_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Recorder::~Recorder() { stop(); }

double Recorder::recorded_seconds() const {
  if (!buffer_) return 0.0;
  std::lock_guard lock(buffer_->mutex);
  return static_cast<double>(buffer_->samples.total()) / kSampleRate;
}

std::vector<std::int16_t> Recorder::latest_samples(double seconds) const {
  if (!buffer_) return {};
  std::lock_guard lock(buffer_->mutex);
  const SampleRing& samples = buffer_->samples;
  return samples.latest(sample_count_for(seconds, samples.held()));
}

std::optional<std::string> Recorder::failure() const {
  if (!failure_) return std::nullopt;
  std::lock_guard lock(failure_->mutex);
  return failure_->text;
}

void Recorder::stop() {
  if (stop_flag_) stop_flag_->store(true);
  if (thread_.joinable()) thread_.join();
  buffer_.reset();
  stop_flag_.reset();
  failure_.reset();
}

}  // namespace sonarel::audio

#include "audio/recorder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "audio/capture_loop.h"
#include "audio/startup_channel.h"

namespace sonarel::audio {

struct CaptureShared {
  SampleBuffer buffer;
  FailureSlot failure;
  CaptureNews news;
  std::atomic<bool> stop{false};
  std::atomic<bool> reopen{false};
  // Set by the capture thread as its last act: joining it then takes no time.
  std::atomic<bool> ended{false};
  std::mutex end_mutex;
  std::condition_variable end_changed;
  // The endpoint whose driver the capture thread may be calling into now; empty between devices.
  std::mutex endpoint_mutex;
  std::string endpoint;

  void set_endpoint(std::string id) {
    std::lock_guard lock(endpoint_mutex);
    endpoint = std::move(id);
  }
  bool in_endpoint(const std::string& id) {
    std::lock_guard lock(endpoint_mutex);
    return !endpoint.empty() && endpoint == id;
  }

  void mark_ended() {
    {
      std::lock_guard lock(end_mutex);
      ended.store(true);
    }
    end_changed.notify_all();
  }
  // True once the capture thread has ended, waiting at most `limit` for it.
  bool wait_for_end(std::chrono::milliseconds limit) {
    std::unique_lock lock(end_mutex);
    return end_changed.wait_for(lock, limit, [this] { return ended.load(); });
  }
};

namespace {

constexpr const char* kStoppedUnexpectedly = "the recording thread stopped unexpectedly";
constexpr const char* kNoAnswer = "the sound device did not answer";
constexpr const char* kTooManyStuck = "several sound devices stopped answering; restarting sonarel helps";

void set_failure(FailureSlot& slot, std::string text) {
  std::lock_guard lock(slot.mutex);
  slot.text = std::move(text);
}

// Refuses the endpoints that captures let go of while stuck are still in, and marks the
// one this capture enters, should it be let go of in turn.
class LeftBehindGate final : public EndpointGate {
 public:
  explicit LeftBehindGate(CaptureShared& shared) : shared_(shared) {}
  std::expected<void, CaptureFailure> enter(const std::string& endpoint) override;
  void leave() override { shared_.set_endpoint({}); }

 private:
  CaptureShared& shared_;
};

void capture_thread(CaptureDeviceFactory make_device, std::shared_ptr<CaptureShared> shared,
                    StartupChannel::Sender sender) {
  bool running = false;
  try {
    LeftBehindGate gate(*shared);
    // The device joins this thread to COM first and leaves it last.
    auto failed = capture_sound(
        make_device, CaptureOutputs{shared->buffer, shared->news}, CaptureSignals{shared->stop, shared->reopen},
        [&] {
          sender.send(Ready{});
          running = true;
        },
        gate);
    if (failed) {
      sender.send(*failed);
      set_failure(shared->failure, std::move(failed->reason));
    }
  } catch (...) {
    // Before the ready report the closing sender tells Recorder::start; afterwards
    // the recognition loop learns it from the failure slot.
    if (running) set_failure(shared->failure, kStoppedUnexpectedly);
  }
  shared->mark_ended();
}

// Capture threads that were let go of while stuck. They are never detached (with this
// toolchain's thread library a std::thread detached while it ends can crash the next
// thread), but joined once they have ended; the list is never destroyed, so a thread
// still stuck when the process ends is not waited for.
struct LeftBehind {
  std::mutex mutex;
  std::vector<std::pair<std::thread, std::shared_ptr<CaptureShared>>> threads;

  // Joins the threads that have ended; true when none is left.
  bool reap() {
    std::lock_guard lock(mutex);
    std::erase_if(threads, [](auto& entry) {
      if (!entry.second->ended.load()) return false;
      entry.first.join();
      return true;
    });
    return threads.empty();
  }
  // Whether a thread still in `endpoint` is left, waiting at most `limit` in all for such
  // threads to end (one that a stop gave up on a moment ago may be just ending).
  bool holds(const std::string& endpoint, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::shared_ptr<CaptureShared>> in_it;
    {
      std::lock_guard lock(mutex);
      for (const auto& entry : threads) {
        if (entry.second->in_endpoint(endpoint)) in_it.push_back(entry.second);
      }
    }
    bool held = false;
    for (const auto& shared : in_it) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!shared->wait_for_end(std::max(left, std::chrono::milliseconds{0})) && shared->in_endpoint(endpoint)) {
        held = true;
        break;
      }
    }
    reap();
    return held;
  }
  // How many threads are left that have not ended.
  std::size_t count() {
    reap();
    std::lock_guard lock(mutex);
    return threads.size();
  }
  void add(std::thread thread, std::shared_ptr<CaptureShared> shared) {
    std::lock_guard lock(mutex);
    threads.emplace_back(std::move(thread), std::move(shared));
  }
};

LeftBehind& left_behind() {
  static auto* const threads = new LeftBehind;
  return *threads;
}

std::expected<void, CaptureFailure> LeftBehindGate::enter(const std::string& endpoint) {
  if (left_behind().holds(endpoint, kStopWait)) {
    return std::unexpected(CaptureFailure{kEndpointStuckReason, CaptureFailure::Kind::unanswered});
  }
  shared_.set_endpoint(endpoint);
  return {};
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

bool capture_left_behind() { return !left_behind().reap(); }

std::expected<Recorder, CaptureFailure> Recorder::start(CaptureDeviceFactory make_device,
                                                        std::optional<std::chrono::milliseconds> limit) {
  // A driver that stopped answering holds up only its own endpoint (its gate refuses it);
  // other endpoints open as usual. Threads stuck in drivers are not gathered without end.
  if (left_behind().count() >= kMostLeftBehind) {
    return std::unexpected(CaptureFailure{kTooManyStuck, CaptureFailure::Kind::unanswered});
  }
  auto shared = std::make_shared<CaptureShared>();
  auto channel = std::make_shared<StartupChannel>();

  std::thread thread;
  try {
    thread = std::thread(capture_thread, std::move(make_device), shared, StartupChannel::Sender(channel));
  } catch (const std::system_error&) {
    return std::unexpected(CaptureFailure{"the recording thread could not be started"});
  }

  if (limit && !channel->wait_for(*limit)) {
    // A driver call that does not return: the thread is let go of, asked to stop should
    // it ever come back; the endpoint it is in is refused meanwhile.
    shared->stop.store(true);
    left_behind().add(std::move(thread), std::move(shared));
    return std::unexpected(CaptureFailure{kNoAnswer, CaptureFailure::Kind::unanswered});
  }
  auto report = channel->receive();
  if (report && std::holds_alternative<Ready>(*report)) return Recorder(std::move(shared), std::move(thread));
  // A thread that failed to start has nothing left to do but release its device, so
  // waiting for it is short. It is never detached: a thread detached while it is
  // ending can have its runtime record reused by the next thread before it is done
  // with it, which crashes either thread.
  thread.join();
  if (!report) return std::unexpected(CaptureFailure{kStoppedUnexpectedly});
  return std::unexpected(std::move(std::get<CaptureFailure>(*report)));
}

Recorder::Recorder(std::shared_ptr<CaptureShared> shared, std::thread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

Recorder& Recorder::operator=(Recorder&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Recorder::~Recorder() { stop(); }

double Recorder::recorded_seconds() const { return static_cast<double>(recorded_samples()) / kSampleRate; }

std::uint64_t Recorder::recorded_samples() const {
  if (!shared_) return 0;
  std::lock_guard lock(shared_->buffer.mutex);
  return shared_->buffer.samples.total();
}

std::vector<std::int16_t> Recorder::latest_samples(double seconds) const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->buffer.mutex);
  const SampleRing& samples = shared_->buffer.samples;
  return samples.latest(sample_count_for(seconds, samples.held()));
}

RecordingRead Recorder::read_from(std::uint64_t from) const {
  RecordingRead read;
  if (!shared_) return read;
  std::lock_guard lock(shared_->buffer.mutex);
  const SampleRing& samples = shared_->buffer.samples;
  read.total = samples.total();
  read.last_break = shared_->buffer.last_break;
  const std::uint64_t held_from = read.total - samples.held();
  read.first = std::clamp(from, held_from, read.total);
  read.samples = samples.latest(static_cast<std::size_t>(read.total - read.first));
  return read;
}

std::optional<std::string> Recorder::failure() const {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->failure.mutex);
  return shared_->failure.text;
}

CaptureNote Recorder::take_news() {
  if (!shared_) return {};
  std::lock_guard lock(shared_->news.mutex);
  return std::exchange(shared_->news.note, CaptureNote{});
}

void Recorder::reopen() {
  if (shared_) shared_->reopen.store(true);
}

void Recorder::stop() {
  if (shared_) shared_->stop.store(true);
  if (thread_.joinable()) {
    // A thread that is inside a driver call that does not return is let go of as
    // abandon() does, so that a stop always ends.
    if (shared_->wait_for_end(kStopWait)) {
      thread_.join();
    } else {
      left_behind().add(std::move(thread_), shared_);
    }
  }
  shared_.reset();
}

void Recorder::abandon() {
  if (shared_) shared_->stop.store(true);
  if (thread_.joinable()) left_behind().add(std::move(thread_), shared_);
  shared_.reset();
  left_behind().reap();
}

}  // namespace sonarel::audio

#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "audio/capture_failure.h"

namespace sonarel::audio {

struct Ready {};
// What the capture thread says once: it runs, or why it could not start.
using StartupReport = std::variant<Ready, CaptureFailure>;

// One report from the capture thread to Recorder::start. The sender closes the
// channel when it goes away, so a thread that ends without reporting is noticed.
class StartupChannel {
 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<StartupChannel> channel) : channel_(std::move(channel)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() {
      if (channel_) channel_->close();
    }
    // Only the first report counts; later ones find nobody listening and are dropped.
    void send(StartupReport report) { channel_->deliver(std::move(report)); }

   private:
    std::shared_ptr<StartupChannel> channel_;
  };

  // Waits at most `limit` for the report or the sender's end; false when neither came.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return report_.has_value() || closed_; });
  }

  // Waits for the report; none when the sender went away without one.
  std::optional<StartupReport> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return report_.has_value() || closed_; });
    return std::move(report_);
  }

 private:
  void deliver(StartupReport report) {
    {
      std::lock_guard lock(mutex_);
      if (report_ || delivered_) return;
      report_ = std::move(report);
      delivered_ = true;
    }
    changed_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<StartupReport> report_;
  bool delivered_ = false;
  bool closed_ = false;
};

}  // namespace sonarel::audio

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listening/recognition_loop.h"
#include "listening/system_sleep.h"

namespace sonarel::listening::testing {

// A microphone and a service in one: recorded length advances with every sleep and
// with every request's scripted duration, so a 20-second run takes no real time.
struct FakeWorld {
  std::int64_t recorded_samples = 0;
  std::chrono::nanoseconds clock{0};
  std::optional<std::string> start_failure;
  audio::CaptureFailure::Kind start_failure_kind = audio::CaptureFailure::Kind::passing;
  std::optional<std::string> capture_failure;
  // Runs before each start (0-based) decides, and may change the two failures above.
  std::function<void(int)> on_start;
  int starts = 0;
  // The capture stopped answering: its recording stands still while time passes.
  bool frozen = false;
  // The chosen device that the next starts find missing (the default recorded instead),
  // told by each new recorder once.
  std::optional<std::string> missing_choice;
  std::optional<std::string> untold_missing_choice;
  std::shared_ptr<SystemSleep> system_sleep;

  // Answer of attempt i (0-based); NoMatch when unset.
  std::function<recognition::RecognitionOutcome(int)> answer;
  std::chrono::nanoseconds request_duration{0};
  // Runs inside attempt i, after the request's duration has passed.
  std::function<void(int)> during_request;

  std::vector<double> attempts_at;           // recorded seconds when each request began
  std::vector<std::size_t> attempt_samples;  // samples handed to each request
  std::vector<std::string> events;           // "start", "attempt", "progress", "stop"
  std::vector<std::chrono::nanoseconds> sleeps;
  std::vector<audio::SoundSource> started_sources;  // what each start was asked to record

  void pass(std::chrono::nanoseconds time) {
    clock += time;
    if (!frozen) recorded_samples += time.count() * 16 / 1'000'000;
  }

  double recorded_seconds() const { return static_cast<double>(recorded_samples) / 16000.0; }

  LoopEnvironment environment();
  std::function<void()> progress() {
    return [this] { events.push_back("progress"); };
  }
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
};

class FakeRecorder final : public LoopRecorder {
 public:
  explicit FakeRecorder(FakeWorld& world) : world_(world) {}
  std::optional<std::string> failure() const override { return world_.capture_failure; }
  double recorded_seconds() const override { return world_.recorded_seconds(); }
  std::vector<std::int16_t> latest_samples(double seconds) const override {
    const auto wanted = static_cast<std::int64_t>(seconds * 16000.0);
    return std::vector<std::int16_t>(static_cast<std::size_t>(std::min(wanted, world_.recorded_samples)), 1);
  }
  void stop() override { world_.events.push_back("stop"); }
  void abandon() override { world_.events.push_back("abandon"); }
  void reopen() override { world_.events.push_back("reopen"); }
  audio::CaptureNote take_news() override { return {.now_listening_to = std::nullopt, .missing_choice = std::exchange(world_.untold_missing_choice, std::nullopt)}; }

 private:
  FakeWorld& world_;
};

inline LoopEnvironment FakeWorld::environment() {
  LoopEnvironment environment;
  environment.start_recorder =
      [this](audio::SoundSource source) -> std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure> {
    events.push_back("start");
    started_sources.push_back(source);
    if (on_start) on_start(starts);
    ++starts;
    if (start_failure) return std::unexpected(audio::CaptureFailure{*start_failure, start_failure_kind});
    untold_missing_choice = missing_choice;
    return std::make_unique<FakeRecorder>(*this);
  };
  environment.recognize = [this](std::span<const std::int16_t> samples) {
    const int index = static_cast<int>(attempts_at.size());
    events.push_back("attempt");
    attempts_at.push_back(recorded_seconds());
    attempt_samples.push_back(samples.size());
    pass(request_duration);
    if (during_request) during_request(index);
    return answer ? answer(index) : recognition::RecognitionOutcome{recognition::NoMatch{}};
  };
  environment.sleep = [this](std::chrono::nanoseconds time) {
    sleeps.push_back(time);
    pass(time);
  };
  environment.now = [this] { return std::chrono::steady_clock::time_point(clock); };
  environment.system_sleep = system_sleep;
  return environment;
}

}  // namespace sonarel::listening::testing

/*
 * Connects the recognition loop to the real recorder: the start function opens an audio::Recorder,
 * and on success moves it into an adapter that forwards each call of the loop's interface.
 */
#include "listening/recorder_adapter.h"

namespace sonarel::listening {
namespace {

class RecorderAdapter final : public LoopRecorder {
 public:
  explicit RecorderAdapter(audio::Recorder recorder) : recorder_(std::move(recorder)) {}
  std::optional<std::string> failure() const override { return recorder_.failure(); }
  double recorded_seconds() const override { return recorder_.recorded_seconds(); }
  std::uint64_t recorded_samples() const override { return recorder_.recorded_samples(); }
  std::vector<std::int16_t> latest_samples(double seconds) const override { return recorder_.latest_samples(seconds); }
  // Overrides the base version, which builds its result from separate count and sample calls,
  // between which a running capture could add sound.
  audio::RecordingRead read_from(std::uint64_t from) const override { return recorder_.read_from(from); }
  audio::CaptureNote take_news() override { return recorder_.take_news(); }
  void reopen() override { recorder_.reopen(); }
  void stop() override { recorder_.stop(); }
  void abandon() override { recorder_.abandon(); }

 private:
  audio::Recorder recorder_;
};

}  // namespace

std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure> start_loop_recorder(
    audio::CaptureDeviceFactory make_device, std::optional<std::chrono::milliseconds> limit) {
  auto recorder = audio::Recorder::start(std::move(make_device), limit);
  // The error passes on unchanged, because recognition_loop looks at its kind to tell a blocked
  // device from other failures.
  if (!recorder) return std::unexpected(std::move(recorder.error()));
  return std::make_unique<RecorderAdapter>(std::move(*recorder));
}

}  // namespace sonarel::listening

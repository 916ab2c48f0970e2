#include "listening/program_environment.h"

#include <thread>
#include <utility>

#include "audio/media_file.h"
#include "audio/wasapi_capture.h"
#include "listening/capture_watch.h"
#include "listening/device_choices.h"
#include "listening/recorder_adapter.h"
#include "platform/windows/unique_handle.h"
#include "recognition/recognize.h"
#include "settings/registry_store.h"

namespace sonarel::listening {
namespace {

// An opened file with the COM apartment it lives in; the file goes first.
class MediaFileSound final : public FileSound {
 public:
  static std::expected<std::unique_ptr<FileSound>, std::string> open(const std::string& path) {
    // The object comes first because its apartment must be entered before the media file is
    // opened. If opening fails, destroying it leaves the apartment again.
    auto sound = std::unique_ptr<MediaFileSound>(new MediaFileSound);
    auto file = audio::MediaFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    sound->file_.emplace(std::move(*file));
    return sound;
  }

  std::optional<double> duration_seconds() const override { return file_->duration_seconds(); }
  bool can_seek() const override { return file_->can_seek(); }
  std::expected<std::vector<std::int16_t>, std::string> samples(double start, double length) override {
    return file_->samples(start, length);
  }

 private:
  MediaFileSound() = default;
  // Must stay declared above file_: members are destroyed in reverse order, and the file needs the
  // apartment until it is gone.
  platform::ComApartment apartment_{COINIT_MULTITHREADED};
  std::optional<audio::MediaFile> file_;
};

// The devices the window's runs record from, shared by every run and the Settings dialog.
DeviceChoices& program_devices() {
  static DeviceChoices* const devices = new DeviceChoices;  // used by detached workers: never destroyed
  return *devices;
}

}  // namespace

const std::shared_ptr<SystemSleep>& program_system_sleep() {
  // Read by workers that start on detached threads, also while the process ends: never destroyed.
  static const auto* const sleep = new std::shared_ptr<SystemSleep>(std::make_shared<SystemSleep>());
  return *sleep;
}

LoopEnvironment program_environment(const settings::Settings& chosen) {
  LoopEnvironment environment;
  // Captures copies, since the callback may run after the caller's settings are gone.
  environment.start_recorder = [microphone = chosen.microphone, output = chosen.output](audio::SoundSource source) {
    const settings::DeviceChoice& choice = source == audio::SoundSource::microphone ? microphone : output;
    return start_loop_recorder(audio::wasapi_capture_device(source, choice), kStuckAfter);
  };
  environment.recognize = recognition::recognize;
  environment.sleep = [](std::chrono::nanoseconds time) { std::this_thread::sleep_for(time); };
  environment.now = [] { return std::chrono::steady_clock::now(); };
  environment.system_sleep = program_system_sleep();
  return environment;
}

LoopEnvironment window_environment() {
  DeviceChoices& devices = program_devices();
  const settings::Settings stored = settings::read_stored_settings();
  devices.choose(stored.microphone, stored.output);
  LoopEnvironment environment = program_environment({});
  // Each opening of the device (the first, and each after a change, a sleep or a loss) takes
  // the choice of that moment.
  environment.start_recorder = [&devices](audio::SoundSource source) {
    audio::CaptureDeviceFactory device = [&devices, source] {
      return audio::wasapi_capture_device(source, devices.choice_for(source))();
    };
    return start_loop_recorder(std::move(device), kStuckAfter);
  };
  environment.device_changes = devices.changes();
  return environment;
}

void choose_program_devices(const settings::Settings& chosen) {
  program_devices().choose(chosen.microphone, chosen.output);
}

FileEnvironment program_file_environment() {
  FileEnvironment environment;
  environment.open = MediaFileSound::open;
  environment.recognize = recognition::recognize;
  return environment;
}

}  // namespace sonarel::listening

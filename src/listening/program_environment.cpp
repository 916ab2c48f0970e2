#include "listening/program_environment.h"

#include <thread>

#include "audio/wasapi_capture.h"
#include "listening/recorder_adapter.h"
#include "recognition/recognize.h"

namespace sonarel::listening {

LoopEnvironment program_environment() {
  LoopEnvironment environment;
  environment.start_recorder = [](audio::SoundSource source) {
    return start_loop_recorder(audio::wasapi_capture_device(source));
  };
  environment.recognize = [](std::span<const std::int16_t> samples) { return recognition::recognize(samples); };
  environment.sleep = [](std::chrono::nanoseconds time) { std::this_thread::sleep_for(time); };
  return environment;
}

}  // namespace sonarel::listening

#pragma once

#include <memory>

#include "audio/recorder.h"
#include "listening/recognition_loop.h"

namespace sonarel::listening {

// Starts an audio::Recorder over the devices that `make_device` makes, for the loop.
std::expected<std::unique_ptr<LoopRecorder>, std::string> start_loop_recorder(audio::CaptureDeviceFactory make_device);

}  // namespace sonarel::listening

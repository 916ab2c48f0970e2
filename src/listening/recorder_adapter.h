#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "audio/recorder.h"
#include "listening/recognition_loop.h"

namespace sonarel::listening {

// Starts an audio::Recorder over the devices that `make_device` makes, for the loop; with
// `limit`, a device that does not open within it fails the start.
std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure> start_loop_recorder(
    audio::CaptureDeviceFactory make_device, std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace sonarel::listening

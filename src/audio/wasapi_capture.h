#pragma once

#include "audio/capture_device.h"
#include "audio/sound_source.h"

namespace sonarel::audio {

// The source's endpoint through WASAPI, shared and event-driven, with the audio engine
// converting to 16 000 Hz mono 16-bit. The factory is called on the capture thread.
CaptureDeviceFactory wasapi_capture_device(SoundSource source);

}  // namespace sonarel::audio

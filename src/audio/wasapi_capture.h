#pragma once

#include "audio/capture_device.h"
#include "audio/sound_source.h"
#include "audio/device.h"

namespace sonarel::audio {

// The source's endpoint through WASAPI, shared and event-driven, with the audio engine
// converting to 16 000 Hz mono 16-bit. The factory is called on the capture thread.
// `choice` is the device the user chose for the source (an input for the microphone, an
// output for this computer's sound); none, or one that is not connected, records the
// system's default, followed as it moves. A missing choice is told by missing_choice()
// and awaited: its return moves the capture back to it.
CaptureDeviceFactory wasapi_capture_device(SoundSource source, DeviceChoice choice = std::nullopt);

}  // namespace sonarel::audio

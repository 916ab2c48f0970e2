#pragma once

#include <windows.h>

#include <string>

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

// How a failed set-up call of a stream over the source is told (`text` says the call's own
// failure). E_ACCESSDENIED, as Windows answers a program that may not use the device, is
// blocked: waiting cannot help. For a microphone the reason names the privacy settings that
// decide it; recording what this computer plays has no such switch, and Windows' own text
// stays. Any other failure may pass.
CaptureFailure setup_failure(SoundSource source, HRESULT code, std::string text);

}  // namespace sonarel::audio

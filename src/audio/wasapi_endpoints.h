#pragma once

// The sound endpoints Windows has now, as the user chooses among them.

#include <expected>
#include <string>
#include <vector>

#include "audio/device.h"

namespace sonarel::audio {

enum class EndpointKind {
  input,   // capture endpoints: microphones, and inputs that record an output
  output,  // render endpoints: speakers, headphones
};

// The active endpoints of the kind in the system's order, each with its id, its friendly
// name and whether it is the default (the console role); a failure text when the audio
// system cannot be asked. Joins the calling thread to COM for the call if it is not yet.
std::expected<std::vector<ConnectedDevice>, std::string> connected_devices(EndpointKind kind);

}  // namespace sonarel::audio

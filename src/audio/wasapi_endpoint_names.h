#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include <string>

namespace sonarel::audio {

// The endpoint's PKEY_Device_FriendlyName as UTF-8; empty when it has none.
std::string endpoint_friendly_name(IMMDevice& device);

}  // namespace sonarel::audio

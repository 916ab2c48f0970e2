#pragma once

// What the user chose: the microphone, the output heard as "this computer's sound", the
// sound cues and starting with Windows. Portable; the registry store is registry_store.h.

#include <optional>
#include <string>
#include <string_view>

#include "audio/device.h"

namespace sonarel::settings {

// The devices to choose from are audio's; the settings keep a choice of them.
using audio::ConnectedDevice;
using audio::Device;
using audio::DeviceChoice;

struct Settings {
  DeviceChoice microphone;
  DeviceChoice output;
  bool sound_cues = true;
  bool start_with_windows = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The entry that stands for Windows' default, first in each list of devices.
inline constexpr std::string_view kDefaultDeviceText = "Default (as Windows chooses)";
// After the name of a chosen device that is not there now.
inline constexpr std::string_view kNotConnectedText = " (not connected)";

// The choice as the store keeps it: an id, with the name the user saw. No id (or an empty
// one) is the default; a name that is missing or empty is replaced by the id, so that a
// device that is gone can still be named.
DeviceChoice stored_choice(const std::optional<std::string>& id, const std::optional<std::string>& name);

}  // namespace sonarel::settings

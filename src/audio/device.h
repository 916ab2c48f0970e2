#pragma once

// A sound endpoint as the user knows it and chooses it: its id and its name.

#include <optional>
#include <string>

namespace sonarel::audio {

// One sound endpoint: the system's id for it (stable while the device exists, also across
// restarts) and its friendly name, as the user saw it.
struct Device {
  std::string id;
  std::string name;
  friend bool operator==(const Device&, const Device&) = default;
};

// What a run records from: none is Windows' default, followed as it changes; otherwise
// that one device.
using DeviceChoice = std::optional<Device>;

// A device that is there now, and whether it is Windows' default of its kind.
struct ConnectedDevice {
  Device device;
  bool is_default = false;
};

}  // namespace sonarel::audio

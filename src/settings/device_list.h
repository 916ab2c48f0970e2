#pragma once

// The devices of one kind as the user picks among them: the entries of a list that starts
// with Windows' default, and a device found by its name as typed on the command line.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace sonarel::settings {

struct DeviceEntry {
  std::string text;     // what the list shows
  DeviceChoice choice;  // what choosing it stores
};

struct DeviceEntries {
  std::vector<DeviceEntry> entries;
  std::size_t selected = 0;  // the entry of the current choice
};

// "Default (as Windows chooses)" first, then the connected devices by name (ASCII letters
// without regard to case). A chosen device that is not connected keeps its place among
// them by its name, marked " (not connected)"; a chosen device that is connected is shown
// by the name it has now. The selected entry is the current choice.
DeviceEntries device_entries(std::span<const ConnectedDevice> connected, const DeviceChoice& chosen);

// A device's name on one line: each control character (a tab, a line feed…) a space. Names
// come from drivers, and a line per device must stay one line.
std::string one_line_name(std::string_view name);

// The device that `wanted` names among `devices`, ASCII letters compared without regard
// to case and names as one_line_name writes them: the one whose whole name it is, else the
// one name that contains it. Otherwise
// one line for the user that names it and the choices, `kind` being the devices' word
// ("input", "output"), e.g. `There is no input "usb"; the inputs are "Microphone",
// "Monitor of Studio".`
std::expected<std::size_t, std::string> find_device_by_name(std::span<const ConnectedDevice> devices,
                                                            std::string_view wanted, std::string_view kind);

}  // namespace sonarel::settings

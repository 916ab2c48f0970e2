#pragma once

#include <span>
#include <string>

#include "settings/settings.h"

namespace sonarel::app {

// "--list-devices": a line per connected device, the inputs first, each
// "input<TAB>name" or "output<TAB>name", with "<TAB>default" after the default of each
// kind; every line ends with a line feed, and a name's own tabs and line feeds are spaces.
std::string device_lines(std::span<const settings::ConnectedDevice> inputs,
                         std::span<const settings::ConnectedDevice> outputs);

}  // namespace sonarel::app

/*
 * Builds the plain-text device listing by having one helper append the inputs and then the outputs
 * to a single string; with no devices at all the text is empty.
 */
#include "app/device_lines.h"

#include <string_view>

#include "settings/device_list.h"

namespace sonarel::app {
namespace {

void add_lines(std::string& text, std::string_view kind, std::span<const settings::ConnectedDevice> devices) {
  for (const settings::ConnectedDevice& device : devices) {
    text += kind;
    text += '\t';
    // A raw tab or line feed in a name would break the line's tab-separated fields.
    text += settings::one_line_name(device.device.name);
    if (device.is_default) text += "\tdefault";
    text += '\n';
  }
}

}  // namespace

std::string device_lines(std::span<const settings::ConnectedDevice> inputs,
                         std::span<const settings::ConnectedDevice> outputs) {
  std::string text;
  add_lines(text, "input", inputs);
  add_lines(text, "output", outputs);
  return text;
}

}  // namespace sonarel::app

#include "settings/device_list.h"

#include <iterator>
#include <utility>

#include "platform/text.h"

namespace sonarel::settings {
namespace {

using platform::ascii_lower;

bool listed_before(std::string_view a, std::string_view b) {
  const std::string la = ascii_lower(a);
  const std::string lb = ascii_lower(b);
  return la != lb ? la < lb : a < b;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "\"A\", \"B\" and \"C\"".
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += quoted(names[i]);
  }
  return text;
}

}  // namespace

DeviceEntries device_entries(std::span<const ConnectedDevice> connected, const DeviceChoice& chosen) {
  struct Listed {
    Device device;
    bool connected = true;
  };
  // Sorted by the device's name as they come, so a device that went keeps the place it had.
  // A computer has a handful of devices: each goes in after those that sort before it or
  // alike (a stable insertion; the library's stable sort would weigh more in the program
  // than all of this file).
  std::vector<Listed> devices;
  const auto insert = [&](Listed listed) {
    auto at = devices.end();
    while (at != devices.begin() && listed_before(listed.device.name, std::prev(at)->device.name)) --at;
    devices.insert(at, std::move(listed));
  };
  bool chosen_connected = false;
  for (const ConnectedDevice& device : connected) {
    insert({device.device});
    if (chosen && device.device.id == chosen->id) chosen_connected = true;
  }
  if (chosen && !chosen_connected) insert({*chosen, false});

  DeviceEntries result;
  result.entries.push_back({std::string(kDefaultDeviceText), std::nullopt});
  for (Listed& listed : devices) {
    if (chosen && listed.device.id == chosen->id) result.selected = result.entries.size();
    std::string text = listed.connected ? listed.device.name : listed.device.name + std::string(kNotConnectedText);
    result.entries.push_back({std::move(text), std::move(listed.device)});
  }
  return result;
}

std::string one_line_name(std::string_view name) {
  std::string line(name);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

std::expected<std::size_t, std::string> find_device_by_name(std::span<const ConnectedDevice> devices,
                                                            std::string_view wanted_text, std::string_view kind) {
  // What is said back is on one line too: the names as --list-devices shows them.
  std::vector<std::string> lines;
  for (const ConnectedDevice& device : devices) lines.push_back(one_line_name(device.device.name));
  const std::string wanted_line = one_line_name(wanted_text);
  const std::string_view wanted = wanted_line;
  const std::string lower = ascii_lower(wanted);
  std::vector<std::size_t> exact;
  std::vector<std::size_t> containing;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const std::string name = ascii_lower(lines[i]);
    if (name == lower) exact.push_back(i);
    if (!lower.empty() && name.find(lower) != std::string::npos) containing.push_back(i);
  }
  const std::vector<std::size_t>& found = exact.empty() ? containing : exact;
  if (found.size() == 1) return found.front();

  const std::string kinds = std::string(kind) + "s";
  if (found.empty()) {
    std::vector<std::string_view> all;
    for (const std::string& line : lines) all.push_back(line);
    if (all.empty()) return std::unexpected("There is no " + std::string(kind) + " " + quoted(wanted) + "; there are no " + kinds + ".");
    return std::unexpected("There is no " + std::string(kind) + " " + quoted(wanted) + "; the " + kinds + " are " +
                           quoted_list(all) + ".");
  }
  std::vector<std::string_view> names;
  for (std::size_t i : found) names.push_back(lines[i]);
  return std::unexpected(quoted(wanted) + " names more than one " + std::string(kind) + ": " + quoted_list(names) +
                         ". Give more of the name.");
}

}  // namespace sonarel::settings

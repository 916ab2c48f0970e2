/*
 * Turns stored text into a device choice; without an id, the name is ignored.
 */
#include "settings/settings.h"

namespace sonarel::settings {

DeviceChoice stored_choice(const std::optional<std::string>& id, const std::optional<std::string>& name) {
  if (!id || id->empty()) return std::nullopt;
  return Device{*id, name && !name->empty() ? *name : *id};
}

}  // namespace sonarel::settings

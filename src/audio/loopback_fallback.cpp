#include "audio/loopback_fallback.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace sonarel::audio {
namespace {

using platform::ascii_lower;

// Lower-case name parts of the inputs that drivers and sound servers make for the output,
// in the languages whose names are common. Non-ASCII letters stay as the driver wrote them.
constexpr std::array<std::string_view, 9> kOutputRecorderNames = {
    "stereo mix", "stereomix", "what u hear", "what you hear", "wave out mix",
    "mezcla est", "mixage st", "monitor of", "loopback",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool records_the_output(std::string_view friendly_name) {
  const std::string name = ascii_lower(friendly_name);
  return std::ranges::any_of(kOutputRecorderNames, [&](std::string_view part) { return contains(name, part); });
}

std::optional<std::size_t> choose_output_recorder(std::span<const std::string> input_names,
                                                  std::string_view default_output_name) {
  std::optional<std::size_t> first;
  const std::string output = ascii_lower(default_output_name);
  for (std::size_t i = 0; i < input_names.size(); ++i) {
    if (!records_the_output(input_names[i])) continue;
    if (!output.empty() && contains(ascii_lower(input_names[i]), output)) return i;
    if (!first) first = i;
  }
  return first;
}

}  // namespace sonarel::audio

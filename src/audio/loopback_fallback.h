#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonarel::audio {

// Where loopback is refused, an input endpoint that records the output can stand in:
// "Stereo Mix" and its kin on Windows, "Monitor of …" under PulseAudio.

// Whether an input endpoint's friendly name (UTF-8) says it records the output.
bool records_the_output(std::string_view friendly_name);

// The input to record instead of the output, among the active inputs' friendly names:
// one that records the output, preferring the first whose name contains the default
// output's friendly name (PulseAudio names it "Monitor of <output>"), else the first.
// None when no input records the output.
std::optional<std::size_t> choose_output_recorder(std::span<const std::string> input_names,
                                                  std::string_view default_output_name);

}  // namespace sonarel::audio

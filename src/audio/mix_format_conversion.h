#pragma once

// The 16 kHz conversion stage for a capture stream in the audio engine's mix format,
// behind a header that leaves Media Foundation's headers out: they clash with the audio
// client's (both define TIMECODE_SAMPLE).

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sonarel::audio {

// Converts whole frames of the stream's format and appends the 16 kHz mono samples that
// are ready; a lower-case reason when it fails.
using MixFormatConversion =
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t>, std::vector<std::int16_t>&)>;

// A conversion for input in `format`, made on the calling thread (COM initialised) and
// used on it only.
std::expected<MixFormatConversion, std::string> mix_format_conversion(const WAVEFORMATEX& format);

}  // namespace sonarel::audio

/*
 * Wraps a Mono16kConverter in a callable that forwards each block to its convert.
 */
#include "audio/mix_format_conversion.h"

#include <memory>
#include <utility>

#include "audio/mono16k_converter.h"

namespace sonarel::audio {

std::expected<MixFormatConversion, std::string> mix_format_conversion(const WAVEFORMATEX& format) {
  auto converter = Mono16kConverter::create(format);
  if (!converter) return std::unexpected(std::move(converter.error()));
  // std::function needs a copyable target and the converter can only be moved, so copies of the
  // callable share one converter and its stream position.
  auto shared = std::make_shared<Mono16kConverter>(std::move(*converter));
  return [shared](std::span<const std::uint8_t> input, std::vector<std::int16_t>& output) {
    return shared->convert(input, output);
  };
}

}  // namespace sonarel::audio

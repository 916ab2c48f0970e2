#pragma once

// Converts interleaved PCM or float audio of any rate and channel count to the program's
// 16 000 Hz mono signed 16-bit samples, through Windows' Audio Resampler DSP.

#include <windows.h>
#include <mmreg.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "audio/media_foundation.h"

namespace sonarel::audio {

// The media type of the program's samples, 16 000 Hz mono signed 16-bit PCM: the
// resampler's output, and what a source reader is asked for first.
std::expected<Microsoft::WRL::ComPtr<IMFMediaType>, std::string> mono16k_media_type(const MediaFoundationFunctions& mf);

class Mono16kConverter {
 public:
  // For input in `format` (PCM or IEEE float, plain or WAVE_FORMAT_EXTENSIBLE, whose
  // cbSize extra bytes follow it). COM must be initialised on the calling thread; every
  // call is made on it. A lower-case reason when the format or the resampler fails.
  static std::expected<Mono16kConverter, std::string> create(const WAVEFORMATEX& format);

  // Converts whole frames of interleaved input and appends what is ready to `output`;
  // a trailing partial frame is ignored. The resampler keeps a few samples for later.
  std::expected<void, std::string> convert(std::span<const std::uint8_t> input, std::vector<std::int16_t>& output);
  // Appends what the resampler still holds at the end of the input; the next `convert`
  // starts a new stream.
  std::expected<void, std::string> drain(std::vector<std::int16_t>& output);

 private:
  Mono16kConverter(MediaFoundation media_foundation, Microsoft::WRL::ComPtr<IMFTransform> transform,
                   Microsoft::WRL::ComPtr<IMFSample> output_sample, std::uint32_t block_align,
                   std::uint32_t sample_rate);
  std::expected<void, std::string> collect(std::vector<std::int16_t>& output);

  MediaFoundation media_foundation_;  // first: shut down after the objects below are released
  Microsoft::WRL::ComPtr<IMFTransform> transform_;
  Microsoft::WRL::ComPtr<IMFSample> output_sample_;
  std::uint32_t block_align_;
  std::uint32_t sample_rate_;
  std::uint64_t frames_in_ = 0;  // input frames of this stream, for the sample times
};

}  // namespace sonarel::audio

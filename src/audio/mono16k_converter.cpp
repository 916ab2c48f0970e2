/*
 * Sets up the resampler for one input format and pushes audio through it in blocks. create()
 * checks the format, starts Media Foundation, fixes the input and output types and allocates one
 * output sample that is reused for the converter's life. convert() copies its input into a new
 * timestamped sample, feeds it in and calls collect(), which appends output until the resampler
 * wants more input. drain() makes it give up what it still holds, then opens a new stream whose
 * times start from zero.
 */
#include "audio/mono16k_converter.h"

#include <mfapi.h>
#include <mferror.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/wave_format_guids.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows_error_text;

constexpr UINT32 kOutputRate = 16000;
// One output buffer of two seconds; longer input is collected in several rounds.
constexpr DWORD kOutputBufferBytes = 2 * kOutputRate * sizeof(std::int16_t);
constexpr LONGLONG kHundredNanosecondsPerSecond = 10'000'000;

constexpr char kContext[] = "audio conversion";

// The size of `format` with its extra bytes, or 0 when it is not PCM or float.
UINT32 supported_format_size(const WAVEFORMATEX& format) {
  // convert() divides by the block alignment and the sample rate, so neither may be zero.
  if (format.nChannels == 0 || format.nSamplesPerSec == 0 || format.nBlockAlign == 0) return 0;
  switch (format.wFormatTag) {
    case WAVE_FORMAT_PCM:
    case WAVE_FORMAT_IEEE_FLOAT:
      // cbSize may be absent or meaningless for these tags.
      return sizeof(WAVEFORMATEX);
    case WAVE_FORMAT_EXTENSIBLE: {
      // The extensible structure is 40 bytes and the plain one 18, so at least 22 extra bytes must
      // be declared before the cast below may read SubFormat.
      if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return 0;
      const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
      if (extensible.SubFormat != kSubtypePcm && extensible.SubFormat != kSubtypeFloat) return 0;
      // Counts all the declared extra bytes, even beyond 22, so the caller's format must really be
      // followed by that many.
      return sizeof(WAVEFORMATEX) + format.cbSize;
    }
    default:
      return 0;
  }
}

// Makes a sample holding one buffer with room for `bytes`. The sample keeps its own reference to
// the buffer, which callers fetch again as index 0.
std::expected<ComPtr<IMFSample>, std::string> make_sample(const MediaFoundationFunctions& mf, DWORD bytes) {
  ComPtr<IMFMediaBuffer> buffer;
  HRESULT hr = mf.create_memory_buffer(bytes, buffer.GetAddressOf());
  ComPtr<IMFSample> sample;
  if (SUCCEEDED(hr)) hr = mf.create_sample(sample.GetAddressOf());
  if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.Get());
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  return sample;
}

}  // namespace

std::expected<ComPtr<IMFMediaType>, std::string> mono16k_media_type(const MediaFoundationFunctions& mf) {
  ComPtr<IMFMediaType> type;
  HRESULT hr = mf.create_media_type(type.GetAddressOf());
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, kOutputRate);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  // The sizes must agree with each other: one channel of 16 bits is 2 bytes a frame, and 16 000
  // frames a second make 32 000 bytes.
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 2 * kOutputRate);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  return type;
}

std::expected<Mono16kConverter, std::string> Mono16kConverter::create(const WAVEFORMATEX& format) {
  const UINT32 format_size = supported_format_size(format);
  if (format_size == 0) return std::unexpected("unsupported sound format");

  // Declared before the COM objects below, so an early return releases them before Media
  // Foundation shuts down.
  auto media_foundation = MediaFoundation::start();
  if (!media_foundation) return std::unexpected(std::move(media_foundation.error()));
  const MediaFoundationFunctions& mf = media_foundation->functions();

  ComPtr<IMFTransform> transform;
  HRESULT hr = CoCreateInstance(CLSID_CResamplerMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform));
  if (FAILED(hr)) return std::unexpected(windows_error_text("audio resampler", hr));

  ComPtr<IMFMediaType> input_type;
  hr = mf.create_media_type(input_type.GetAddressOf());
  if (SUCCEEDED(hr)) hr = mf.init_media_type_from_wave_format(input_type.Get(), &format, format_size);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  hr = transform->SetInputType(0, input_type.Get(), 0);
  if (FAILED(hr)) return std::unexpected(windows_error_text("audio resampler input", hr));

  auto output = mono16k_media_type(mf);
  if (!output) return std::unexpected(std::move(output.error()));
  hr = transform->SetOutputType(0, output->Get(), 0);
  if (FAILED(hr)) return std::unexpected(windows_error_text("audio resampler output", hr));

  MFT_OUTPUT_STREAM_INFO info{};
  // Asked once both types are set, as a transform's buffer needs can depend on them.
  hr = transform->GetOutputStreamInfo(0, &info);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  // Room for 64 000 bytes, or more if the resampler asks for it.
  auto output_sample = make_sample(mf, std::max<DWORD>(kOutputBufferBytes, info.cbSize));
  if (!output_sample) return std::unexpected(std::move(output_sample.error()));

  hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
  if (SUCCEEDED(hr)) hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));

  return Mono16kConverter(std::move(*media_foundation), std::move(transform), std::move(*output_sample),
                          format.nBlockAlign, format.nSamplesPerSec);
}

Mono16kConverter::Mono16kConverter(MediaFoundation media_foundation, ComPtr<IMFTransform> transform,
                                   ComPtr<IMFSample> output_sample, std::uint32_t block_align,
                                   std::uint32_t sample_rate)
    : media_foundation_(std::move(media_foundation)),
      transform_(std::move(transform)),
      output_sample_(std::move(output_sample)),
      block_align_(block_align),
      sample_rate_(sample_rate) {}

std::expected<void, std::string> Mono16kConverter::convert(std::span<const std::uint8_t> input,
                                                           std::vector<std::int16_t>& output) {
  // With 8-byte frames, 1003 bytes give 125 frames; 1000 bytes are converted and the last 3
  // dropped. Input shorter than one frame succeeds without touching the resampler.
  const std::uint64_t frames = input.size() / block_align_;
  if (frames == 0) return {};
  const auto bytes = static_cast<DWORD>(frames * block_align_);

  auto sample = make_sample(media_foundation_.functions(), bytes);
  if (!sample) return std::unexpected(std::move(sample.error()));
  ComPtr<IMFMediaBuffer> buffer;
  HRESULT hr = (*sample)->GetBufferByIndex(0, buffer.GetAddressOf());
  BYTE* data = nullptr;
  if (SUCCEEDED(hr)) hr = buffer->Lock(&data, nullptr, nullptr);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  std::memcpy(data, input.data(), bytes);
  buffer->Unlock();
  // A new memory buffer has a current length of zero, so without this the resampler would see no
  // data in it.
  hr = buffer->SetCurrentLength(bytes);
  // Times in 100 ns units from the frames of this stream so far.
  const auto time = static_cast<LONGLONG>(frames_in_ * kHundredNanosecondsPerSecond / sample_rate_);
  // At 48 000 Hz, 480 frames last 100 000 units, or 10 ms. The start time comes from the running
  // frame total, not from summed durations, so rounding down does not build up over a long stream.
  const auto duration = static_cast<LONGLONG>(frames * kHundredNanosecondsPerSecond / sample_rate_);
  if (SUCCEEDED(hr)) hr = (*sample)->SetSampleTime(time);
  if (SUCCEEDED(hr)) hr = (*sample)->SetSampleDuration(duration);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));

  hr = transform_->ProcessInput(0, sample->Get(), 0);
  if (hr == MF_E_NOTACCEPTING) {
    // Output is waiting; take it, then the input fits.
    if (auto collected = collect(output); !collected) return collected;
    // Tried again once with the same sample; a second refusal is returned as an error.
    hr = transform_->ProcessInput(0, sample->Get(), 0);
  }
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  // Counted only after the resampler has accepted the frames, so a failed call does not shift the
  // times of later input.
  frames_in_ += frames;
  return collect(output);
}

std::expected<void, std::string> Mono16kConverter::drain(std::vector<std::int16_t>& output) {
  HRESULT hr = transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  // The result is held back rather than returned at once, so the frame count is reset and the new
  // stream announced even when collecting fails.
  auto collected = collect(output);
  frames_in_ = 0;
  // A new stream may follow.
  hr = transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  return collected;
}

// Takes every output sample the resampler has ready.
std::expected<void, std::string> Mono16kConverter::collect(std::vector<std::int16_t>& output) {
  ComPtr<IMFMediaBuffer> buffer;
  HRESULT hr = output_sample_->GetBufferByIndex(0, buffer.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
  for (;;) {
    // The same buffer serves every round, so its length is cleared to keep the previous round's
    // bytes from being counted again.
    buffer->SetCurrentLength(0);
    MFT_OUTPUT_DATA_BUFFER data{};
    data.dwStreamID = 0;
    data.pSample = output_sample_.Get();
    DWORD status = 0;
    hr = transform_->ProcessOutput(0, 1, &data, &status);
    // The caller owns any event collection handed back, so it is released before the result is
    // checked and no exit path leaks it.
    if (data.pEvents != nullptr) data.pEvents->Release();
    // The normal way out of the loop: everything ready has been taken.
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return {};
    if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));

    BYTE* bytes = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&bytes, nullptr, &length);
    if (FAILED(hr)) return std::unexpected(windows_error_text(kContext, hr));
    const std::size_t count = length / sizeof(std::int16_t);
    // An empty round also ends the loop, which could otherwise spin without progress.
    if (count == 0) {
      buffer->Unlock();
      return {};  // nothing more this round
    }
    const std::size_t old_size = output.size();
    // Grows the vector behind what it already holds, so several rounds, and earlier calls with the
    // same vector, follow on in order. A full 64 000-byte buffer adds 32 000 samples.
    output.resize(old_size + count);
    std::memcpy(output.data() + old_size, bytes, count * sizeof(std::int16_t));
    buffer->Unlock();
  }
}

}  // namespace sonarel::audio

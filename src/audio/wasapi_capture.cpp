#include "audio/wasapi_capture.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_thread_priority.h"
#include "audio/loopback_fallback.h"
#include "audio/mix_format_conversion.h"
#include "audio/wasapi_endpoint_names.h"
#include "audio/wasapi_default_watch.h"
#include "audio/wave_format_guids.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows_error_text;

// The engine resamples and down-mixes to the requested format, and wakes us by event.
constexpr DWORD kConvertingFlags =
    AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY | AUDCLNT_STREAMFLAGS_EVENTCALLBACK;

// The endpoint buffer asked for, in 100 ns units: one second, so that a capture thread
// that wakes late (a busy machine, a stopped process) finds its sound still waiting.
// Latency does not matter for recognition; lost sound does.
constexpr REFERENCE_TIME kBufferDuration = 10'000'000;

WAVEFORMATEXTENSIBLE requested_format() {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = 1;
  format.Format.nSamplesPerSec = 16000;
  format.Format.nAvgBytesPerSec = 32000;
  format.Format.nBlockAlign = 2;
  format.Format.wBitsPerSample = 16;
  format.Format.cbSize = 22;
  format.Samples.wValidBitsPerSample = 16;
  format.dwChannelMask = SPEAKER_FRONT_LEFT;
  format.SubFormat = kSubtypePcm;
  return format;
}

// What the failure texts of one endpoint say for each step.
struct EndpointTexts {
  const char* device;  // Activate, GetDevicePeriod, the event, GetService
  const char* open;    // Initialize, and the conversion of the mix format
  const char* start;   // Start
  const char* read;    // GetBuffer, ReleaseBuffer
};

constexpr EndpointTexts kMicrophoneTexts{"microphone", "could not open the microphone", "could not start the microphone",
                                         "microphone stopped working"};
constexpr EndpointTexts kOutputTexts{"output device", "could not record the output device",
                                     "could not start recording the output device", "output device stopped working"};
constexpr EndpointTexts kOutputInputTexts{"input that records the output",
                                          "could not open the input that records the output",
                                          "could not start the input that records the output",
                                          "input that records the output stopped working"};

constexpr const char* kNoMicrophone = "no microphone found";
// Windows' privacy settings answer a desktop program that may not use the microphone with
// E_ACCESSDENIED when the endpoint is activated or its client initialised.
constexpr const char* kMicrophoneBlocked =
    "Windows' privacy settings do not let sonarel use the microphone (Settings, Privacy, Microphone)";
constexpr const char* kNoOutput = "no output device found";
constexpr const char* kLoopbackRefused = "recording the output is refused and no input such as Stereo Mix records it";

// The set-up steps of a capture stream, each a Windows call that can fail.
enum class Step {
  activate,
  get_device_period,
  get_mix_format,
  initialize,
  convert_mix_format,
  create_event,
  set_event_handle,
  get_service,
  start,
};

// The Windows call a step makes, for the debugger output.
const char* call_name(Step step) {
  switch (step) {
    case Step::activate: return "IMMDevice::Activate";
    case Step::get_device_period: return "IAudioClient::GetDevicePeriod";
    case Step::get_mix_format: return "IAudioClient::GetMixFormat";
    case Step::initialize: return "IAudioClient::Initialize";
    case Step::convert_mix_format: return "the conversion of the mix format";
    case Step::create_event: return "CreateEventA";
    case Step::set_event_handle: return "IAudioClient::SetEventHandle";
    case Step::get_service: return "IAudioClient::GetService(IAudioCaptureClient)";
    case Step::start: return "IAudioClient::Start";
  }
  return "an unknown step";
}

// The context the user reads for a failed step: the same for the steps that only prepare
// the device, its own for opening and for starting.
const char* user_context(Step step, const EndpointTexts& texts) {
  switch (step) {
    case Step::get_mix_format:
    case Step::initialize:
    case Step::convert_mix_format: return texts.open;
    case Step::start: return texts.start;
    default: return texts.device;
  }
}

// A failed set-up step: its text for the user, and the code for the caller that may try
// another way.
struct StepFailure {
  HRESULT code;
  std::string text;
};

// The user's text for the step; the debugger output names the exact call. Call it right
// after the failing call: the text reads the thread's COM error information.
StepFailure step_failure(Step step, const EndpointTexts& texts, HRESULT code, std::string detail = {}) {
  std::string text = detail.empty() ? windows_error_text(user_context(step, texts), code)
                                    : std::string(user_context(step, texts)) + ": " + detail;
  OutputDebugStringA(("sonarel: capture set-up: " + std::string(call_name(step)) + " failed: " + text + "\n").c_str());
  return {code, std::move(text)};
}

// One opened and started capture stream.
struct Stream {
  // Set when the engine delivers its mix format, which this converts.
  MixFormatConversion converter;
  std::uint32_t block_align = 2;
  // Declared in order of acquisition, so destruction releases in reverse.
  ComPtr<IAudioClient> audio_client;
  platform::UniqueHandleNull event;
  ComPtr<IAudioCaptureClient> capture_client;
};

struct CoTaskMemFreer {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

HRESULT activate(IMMDevice& device, ComPtr<IAudioClient>& client) {
  client.Reset();
  return device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.GetAddressOf()));
}

// Initialises `stream` for the engine's own mix format, converted here.
std::expected<void, StepFailure> initialize_for_mix_format(IMMDevice& device, DWORD flags, REFERENCE_TIME buffer_duration,
                                                           const EndpointTexts& texts, Stream& stream) {
  // A client whose Initialize failed is not used again: a fresh one.
  HRESULT hr = activate(device, stream.audio_client);
  if (FAILED(hr)) return std::unexpected(step_failure(Step::activate, texts, hr));
  WAVEFORMATEX* mix = nullptr;
  hr = stream.audio_client->GetMixFormat(&mix);
  if (FAILED(hr)) return std::unexpected(step_failure(Step::get_mix_format, texts, hr));
  const std::unique_ptr<WAVEFORMATEX, CoTaskMemFreer> mix_format(mix);
  hr = stream.audio_client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags | AUDCLNT_STREAMFLAGS_EVENTCALLBACK, buffer_duration, 0,
                                       mix_format.get(), nullptr);
  if (FAILED(hr)) return std::unexpected(step_failure(Step::initialize, texts, hr));
  auto converter = mix_format_conversion(*mix_format);
  if (!converter) return std::unexpected(step_failure(Step::convert_mix_format, texts, E_FAIL, converter.error()));
  stream.converter = std::move(*converter);
  stream.block_align = mix_format->nBlockAlign;
  return {};
}

// Opens `device` in shared, event-driven mode and starts it. The engine is asked for
// 16 kHz mono 16-bit; when it refuses that and `may_convert` is set, the stream takes
// the mix format instead and converts it here. `flags` adds AUDCLNT_STREAMFLAGS_LOOPBACK
// for an output device.
std::expected<Stream, StepFailure> open_stream(IMMDevice& device, DWORD flags, const EndpointTexts& texts,
                                               bool may_convert) {
  Stream stream;
  HRESULT hr = activate(device, stream.audio_client);
  if (FAILED(hr)) return std::unexpected(step_failure(Step::activate, texts, hr));

  REFERENCE_TIME default_period = 0;
  REFERENCE_TIME minimum_period = 0;
  hr = stream.audio_client->GetDevicePeriod(&default_period, &minimum_period);
  if (FAILED(hr)) return std::unexpected(step_failure(Step::get_device_period, texts, hr));

  const REFERENCE_TIME buffer_duration = std::max(default_period, kBufferDuration);
  const WAVEFORMATEXTENSIBLE format = requested_format();
  hr = stream.audio_client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags | kConvertingFlags, buffer_duration, 0,
                                       reinterpret_cast<const WAVEFORMATEX*>(&format), nullptr);
  if (FAILED(hr)) {
    if (!may_convert || hr == AUDCLNT_E_WRONG_ENDPOINT_TYPE) return std::unexpected(step_failure(Step::initialize, texts, hr));
    if (auto mixed = initialize_for_mix_format(device, flags, buffer_duration, texts, stream); !mixed) {
      return std::unexpected(std::move(mixed.error()));
    }
  }

  stream.event.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!stream.event) return std::unexpected(step_failure(Step::create_event, texts, HRESULT_FROM_WIN32(GetLastError())));
  hr = stream.audio_client->SetEventHandle(stream.event.get());
  if (FAILED(hr)) return std::unexpected(step_failure(Step::set_event_handle, texts, hr));

  hr = stream.audio_client->GetService(__uuidof(IAudioCaptureClient),
                                       reinterpret_cast<void**>(stream.capture_client.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(step_failure(Step::get_service, texts, hr));

  hr = stream.audio_client->Start();
  if (FAILED(hr)) return std::unexpected(step_failure(Step::start, texts, hr));
  return stream;
}

std::string friendly_name(IMMDevice& device) { return endpoint_friendly_name(device); }

// The active inputs, each with its friendly name.
struct Inputs {
  std::vector<ComPtr<IMMDevice>> devices;
  std::vector<std::string> names;
};

Inputs active_inputs(IMMDeviceEnumerator& enumerator) {
  Inputs inputs;
  ComPtr<IMMDeviceCollection> collection;
  if (FAILED(enumerator.EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.GetAddressOf()))) return inputs;
  UINT count = 0;
  if (FAILED(collection->GetCount(&count))) return inputs;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(collection->Item(i, device.GetAddressOf()))) continue;
    inputs.names.push_back(friendly_name(*device.Get()));
    inputs.devices.push_back(std::move(device));
  }
  return inputs;
}

class WasapiCaptureDevice final : public CaptureDevice {
 public:
  WasapiCaptureDevice(SoundSource source, DeviceChoice choice) : source_(source), choice_(std::move(choice)) {}

  std::expected<void, CaptureFailure> open(EndpointGate& gate) override {
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(enumerator_.GetAddressOf()));
    if (FAILED(hr)) return std::unexpected(CaptureFailure{windows_error_text("audio system", hr)});

    auto opened = source_ == SoundSource::microphone ? open_microphone(gate) : open_output(gate);
    if (!opened) return std::unexpected(std::move(opened.error()));
    texts_ = opened->second;
    stream_ = std::move(opened->first);
    started_at_ = std::chrono::steady_clock::now();
    // A chosen device is recorded as it is, wherever the default goes; the default is
    // followed, and a chosen device that was missing is awaited.
    if (following_default_) {
      watch_ = std::make_unique<DefaultEndpointWatch>(enumerator_, followed_flow(), std::move(followed_id_),
                                                      stream_.event.get(),
                                                      missing_ ? platform::to_utf16(choice_->id) : std::wstring());
    }
    return {};
  }

  std::string name() override { return device_ ? friendly_name(*device_.Get()) : std::string(); }

  std::optional<std::string> missing_choice() override { return missing_; }

  bool default_moved(bool ask_system) override { return watch_ && watch_->moved(ask_system); }

  bool wait(std::chrono::milliseconds limit) override {
    return WaitForSingleObject(stream_.event.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }

  std::expected<bool, std::string> read_packet(const std::function<void(const Packet&)>& consume) override {
    // A removed device reports its error here, also when it no longer signals the event.
    UINT32 next_frames = 0;
    HRESULT hr = stream_.capture_client->GetNextPacketSize(&next_frames);
    if (FAILED(hr)) return std::unexpected(windows_error_text(texts_.read, hr));
    if (next_frames == 0) return false;

    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 device_position = 0;
    UINT64 counter_position = 0;
    hr = stream_.capture_client->GetBuffer(&data, &frames, &flags, &device_position, &counter_position);
    if (FAILED(hr)) return std::unexpected(windows_error_text(texts_.read, hr));
    if (hr == AUDCLNT_S_BUFFER_EMPTY || frames == 0) return false;
    const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    if (!stream_.converter) {
      consume(Packet{data, frames, silent});
    } else if (auto converted = convert(silent ? nullptr : data, frames); !converted) {
      stream_.capture_client->ReleaseBuffer(frames);
      return std::unexpected(std::move(converted.error()));
    }
    hr = stream_.capture_client->ReleaseBuffer(frames);
    if (FAILED(hr)) return std::unexpected(windows_error_text(texts_.read, hr));
    if (stream_.converter && !converted_.empty()) {
      consume(Packet{reinterpret_cast<const std::uint8_t*>(converted_.data()),
                     static_cast<std::uint32_t>(converted_.size()), false});
    }
    return true;
  }

  void stop() override { stream_.audio_client->Stop(); }

  // Loopback sends nothing while nothing plays: its quiet time is silence, counted on the
  // wall clock from the start of the stream.
  std::optional<std::chrono::nanoseconds> running_time() override {
    if (source_ != SoundSource::system_audio) return std::nullopt;
    return std::chrono::steady_clock::now() - started_at_;
  }

 private:
  using Opened = std::expected<std::pair<Stream, EndpointTexts>, CaptureFailure>;

  // The chosen endpoint when it is there, active and of the flow; none otherwise.
  ComPtr<IMMDevice> chosen_endpoint(EDataFlow flow) {
    return active_endpoint(*enumerator_.Get(), platform::to_utf16(choice_->id), flow);
  }

  // Sets device_ to the chosen endpoint, or to the system's default (followed) when none
  // is chosen or the chosen one is missing. False when there is no endpoint at all.
  bool find_endpoint(EDataFlow flow) {
    if (choice_) {
      if (ComPtr<IMMDevice> chosen = chosen_endpoint(flow)) {
        device_ = std::move(chosen);
        return true;
      }
      missing_ = choice_->name;
    }
    following_default_ = true;
    if (FAILED(enumerator_->GetDefaultAudioEndpoint(flow, eConsole, device_.GetAddressOf()))) return false;
    followed_id_ = endpoint_id(*device_.Get());
    return true;
  }

  // Tells the gate the endpoint in device_ before the first call into its driver.
  std::expected<void, CaptureFailure> enter(EndpointGate& gate) {
    return gate.enter(platform::to_utf8(endpoint_id(*device_.Get())));
  }

  Opened open_microphone(EndpointGate& gate) {
    if (!find_endpoint(eCapture)) return std::unexpected(CaptureFailure{kNoMicrophone});
    if (auto entered = enter(gate); !entered) return std::unexpected(std::move(entered.error()));
    return opened(open_stream(*device_.Get(), 0, kMicrophoneTexts, false), kMicrophoneTexts);
  }

  // The output by loopback; where loopback is refused, an input that records it. Recording
  // the output has no privacy switch: a refusal is said as Windows gives it.
  Opened open_output(EndpointGate& gate) {
    // The output is followed also when an input that records it stands in.
    if (!find_endpoint(eRender)) return std::unexpected(CaptureFailure{kNoOutput});
    if (auto entered = enter(gate); !entered) return std::unexpected(std::move(entered.error()));
    auto loopback = open_stream(*device_.Get(), AUDCLNT_STREAMFLAGS_LOOPBACK, kOutputTexts, true);
    if (loopback || loopback.error().code != AUDCLNT_E_WRONG_ENDPOINT_TYPE) {
      return opened(std::move(loopback), kOutputTexts);
    }

    const HRESULT refusal = loopback.error().code;
    Inputs inputs = active_inputs(*enumerator_.Get());
    const auto chosen = choose_output_recorder(inputs.names, friendly_name(*device_.Get()));
    if (!chosen) return std::unexpected(CaptureFailure{windows_error_text(kLoopbackRefused, refusal)});
    device_ = std::move(inputs.devices[*chosen]);
    if (auto entered = enter(gate); !entered) return std::unexpected(std::move(entered.error()));
    return opened(open_stream(*device_.Get(), 0, kOutputInputTexts, true), kOutputInputTexts);
  }

  EDataFlow followed_flow() const { return source_ == SoundSource::microphone ? eCapture : eRender; }

  Opened opened(std::expected<Stream, StepFailure> stream, const EndpointTexts& texts) const {
    if (!stream) return std::unexpected(setup_failure(source_, stream.error().code, std::move(stream.error().text)));
    return std::pair{std::move(*stream), texts};
  }

  // Converts one packet of the mix format (or as many silent frames) into converted_.
  std::expected<void, std::string> convert(const BYTE* data, UINT32 frames) {
    const std::size_t bytes = std::size_t{frames} * stream_.block_align;
    if (data == nullptr) {
      silence_.assign(bytes, 0);  // zero bytes are silence in PCM and in float alike
      data = silence_.data();
    }
    converted_.clear();
    auto done = stream_.converter({data, bytes}, converted_);
    if (!done) return std::unexpected(std::string(texts_.read) + ": " + done.error());
    return {};
  }

  SoundSource source_;
  DeviceChoice choice_;
  std::optional<std::string> missing_;  // the chosen device's name, when it was not there
  bool following_default_ = false;
  EndpointTexts texts_ = kMicrophoneTexts;
  std::chrono::steady_clock::time_point started_at_{};
  std::vector<std::int16_t> converted_;
  std::vector<std::uint8_t> silence_;
  // Declared in order of acquisition, so destruction releases in reverse: the stream
  // (capture client, event, audio client), device, enumerator, and the thread's COM last.
  platform::ComApartment apartment_{COINIT_MULTITHREADED};
  // The capture thread runs as an audio thread until the device is released.
  AudioThreadPriority priority_;
  ComPtr<IMMDeviceEnumerator> enumerator_;
  ComPtr<IMMDevice> device_;
  Stream stream_;
  // Unregistered before the stream and the enumerator go.
  std::wstring followed_id_;
  std::unique_ptr<DefaultEndpointWatch> watch_;
};

}  // namespace

CaptureFailure setup_failure(SoundSource source, HRESULT code, std::string text) {
  if (code != E_ACCESSDENIED) return CaptureFailure{std::move(text)};
  if (source == SoundSource::microphone) return CaptureFailure{kMicrophoneBlocked, CaptureFailure::Kind::blocked};
  return CaptureFailure{std::move(text), CaptureFailure::Kind::blocked};
}

CaptureDeviceFactory wasapi_capture_device(SoundSource source, DeviceChoice choice) {
  return [source, choice = std::move(choice)] { return std::make_unique<WasapiCaptureDevice>(source, choice); };
}

}  // namespace sonarel::audio

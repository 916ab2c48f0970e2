#include "audio/wasapi_capture.h"

#include <windows.h>
#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <utility>

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows_error_text;

// AUTOCONVERTPCM | SRC_DEFAULT_QUALITY | EVENTCALLBACK: the engine resamples and down-mixes.
constexpr DWORD kStreamFlags = 0x88040000;

// KSDATAFORMAT_SUBTYPE_PCM, spelled out so no GUID library is needed for it.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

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

// The endpoint direction a source records from.
EDataFlow endpoint_flow(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return eCapture;
  }
  std::unreachable();
}

class WasapiCaptureDevice final : public CaptureDevice {
 public:
  explicit WasapiCaptureDevice(SoundSource source) : source_(source) {}

  std::expected<void, std::string> open() override {
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(enumerator_.GetAddressOf()));
    if (FAILED(hr)) return std::unexpected(windows_error_text("audio system", hr));

    hr = enumerator_->GetDefaultAudioEndpoint(endpoint_flow(source_), eConsole, device_.GetAddressOf());
    if (FAILED(hr)) return std::unexpected("no microphone found");

    hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                           reinterpret_cast<void**>(audio_client_.GetAddressOf()));
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone", hr));

    REFERENCE_TIME default_period = 0;
    REFERENCE_TIME minimum_period = 0;
    hr = audio_client_->GetDevicePeriod(&default_period, &minimum_period);
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone", hr));

    const WAVEFORMATEXTENSIBLE format = requested_format();
    hr = audio_client_->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlags, default_period, 0,
                                   reinterpret_cast<const WAVEFORMATEX*>(&format), nullptr);
    if (FAILED(hr)) return std::unexpected(windows_error_text("could not open the microphone", hr));

    event_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!event_) return std::unexpected(windows_error_text("microphone", HRESULT_FROM_WIN32(GetLastError())));
    hr = audio_client_->SetEventHandle(event_.get());
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone", hr));

    hr = audio_client_->GetService(__uuidof(IAudioCaptureClient),
                                   reinterpret_cast<void**>(capture_client_.GetAddressOf()));
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone", hr));

    hr = audio_client_->Start();
    if (FAILED(hr)) return std::unexpected(windows_error_text("could not start the microphone", hr));
    return {};
  }

  bool wait(std::chrono::milliseconds limit) override {
    return WaitForSingleObject(event_.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }

  std::expected<void, std::string> read_packet(const std::function<void(const Packet&)>& consume) override {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 device_position = 0;
    UINT64 counter_position = 0;
    HRESULT hr = capture_client_->GetBuffer(&data, &frames, &flags, &device_position, &counter_position);
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone stopped working", hr));
    if (frames == 0) return {};
    consume(Packet{data, frames, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0});
    hr = capture_client_->ReleaseBuffer(frames);
    if (FAILED(hr)) return std::unexpected(windows_error_text("microphone stopped working", hr));
    return {};
  }

  void stop() override { audio_client_->Stop(); }

 private:
  SoundSource source_;
  // Declared in order of acquisition, so destruction releases in reverse: capture
  // client, event, audio client, device, enumerator, and the thread's COM last.
  platform::ComApartment apartment_{COINIT_MULTITHREADED};
  ComPtr<IMMDeviceEnumerator> enumerator_;
  ComPtr<IMMDevice> device_;
  ComPtr<IAudioClient> audio_client_;
  platform::UniqueHandleNull event_;
  ComPtr<IAudioCaptureClient> capture_client_;
};

}  // namespace

CaptureDeviceFactory wasapi_capture_device(SoundSource source) {
  return [source] { return std::make_unique<WasapiCaptureDevice>(source); };
}

}  // namespace sonarel::audio

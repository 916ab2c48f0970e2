// Runs under Wine through wasapi_capture_test.sh, which starts a PulseAudio null sink
// as the default microphone and plays a tone into it.
#include <windows.h>
#include <audioclient.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/recorder.h"
#include "audio/wasapi_capture.h"
#include "audio/wasapi_default_watch.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

using namespace std::chrono_literals;

std::optional<double> env_number(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::strtod(value, nullptr);
}

// One second of 16 kHz samples holds `hz` periods of the tone at its level: the rate, the
// pitch and the level are right.
void expect_tone(const std::vector<std::int16_t>& samples, double hz, double rms) {
  ASSERT_EQ(samples.size(), 16000u);
  double energy = 0;
  int rising = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double value = samples[i];
    energy += value * value;
    if (i > 0 && samples[i - 1] < 0 && samples[i] >= 0) ++rising;
  }
  EXPECT_NEAR(rising, hz, hz * 0.02);
  EXPECT_NEAR(std::sqrt(energy / static_cast<double>(samples.size())), rms, rms * 0.15);
}

TEST(WasapiCapture, ToneFromTheVirtualMicrophoneArrivesAt16kHzAndItsLevel) {
  const auto tone_hz = env_number("SONAREL_TONE_HZ");
  const auto tone_rms = env_number("SONAREL_TONE_RMS");
  if (!tone_hz || !tone_rms) GTEST_SKIP() << "needs the tone of wasapi_capture_test.sh";

  const auto started_at = std::chrono::steady_clock::now();
  auto recorder = Recorder::start(wasapi_capture_device(SoundSource::microphone));
  ASSERT_TRUE(recorder.has_value()) << recorder.error().reason;
  // The engine's first audio arrives some seconds after Start under Wine.
  for (int i = 0; i < 300 && recorder->recorded_seconds() < 3.0 && !recorder->failure(); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(recorder->failure().has_value()) << *recorder->failure();
  ASSERT_GE(recorder->recorded_seconds(), 3.0);
  const auto recorded_at = std::chrono::steady_clock::now();

  expect_tone(recorder->latest_samples(1.0), *tone_hz, *tone_rms);

  // Reported, not checked: how long the engine takes to deliver and to stop here.
  const auto stopping_at = std::chrono::steady_clock::now();
  recorder->stop();
  const auto stopped_at = std::chrono::steady_clock::now();
  const auto ms = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
  std::printf("3.0 s of audio after %lld ms; stop took %lld ms\n", ms(recorded_at - started_at), ms(stopped_at - stopping_at));
}

// A chosen device that was missing is awaited, and its return moves the capture to it;
// a stored id of the other kind (an output's id chosen as the microphone) never returns
// as that kind, so asking about it never counts as a move: otherwise the capture would
// open again after every 5 s of silence, and say each time where it listens.
TEST(WasapiChosenDevice, AnAwaitedIdOfTheOtherKindIsNeverAMove) {
  if (!env_number("SONAREL_TONE_HZ")) GTEST_SKIP() << "needs the sound server of wasapi_capture_test.sh";
  const platform::ComApartment apartment(COINIT_MULTITHREADED);
  Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                             reinterpret_cast<void**>(enumerator.GetAddressOf())),
            S_OK);
  const auto default_id = [&](EDataFlow flow) {
    Microsoft::WRL::ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.GetAddressOf()))) return std::wstring();
    return endpoint_id(*device.Get());
  };
  const std::wstring input = default_id(eCapture);
  const std::wstring output = default_id(eRender);
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(output.empty());

  struct Case {
    const char* what;
    EDataFlow flow;
    std::wstring awaited;
    bool moved;
  };
  const Case cases[] = {
      {"an input awaited as an input", eCapture, input, true},
      {"an output awaited as an input", eCapture, output, false},
      {"an input awaited as an output", eRender, input, false},
      {"nothing awaited", eCapture, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(active_endpoint(*enumerator.Get(), c.awaited, c.flow) != nullptr, c.moved);
    DefaultEndpointWatch watch(enumerator, c.flow, default_id(c.flow), nullptr, c.awaited);
    EXPECT_FALSE(watch.moved(false));
    EXPECT_EQ(watch.moved(true), c.moved);
  }
}

TEST(WasapiCapture, NoAudioSystemMeansNoMicrophoneAndNoOutput) {
  if (std::getenv("SONAREL_EXPECT_NO_AUDIO") == nullptr) GTEST_SKIP() << "needs wasapi_capture_test.sh";
  auto recorder = Recorder::start(wasapi_capture_device(SoundSource::microphone));
  ASSERT_FALSE(recorder.has_value());
  EXPECT_EQ(recorder.error().reason, "no microphone found");
  auto output = Recorder::start(wasapi_capture_device(SoundSource::system_audio));
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().reason, "no output device found");
}

// Wine refuses loopback (GetService gives AUDCLNT_E_WRONG_ENDPOINT_TYPE), so this runs
// through the input that records the output: PulseAudio's "Monitor of Speakers", while
// the default input is a room microphone that hears nothing.
TEST(WasapiSystemSound, ToneThatThisComputerPlaysArrivesAt16kHzAndItsLevel) {
  const auto tone_hz = env_number("SONAREL_SYSTEM_TONE_HZ");
  const auto tone_rms = env_number("SONAREL_SYSTEM_TONE_RMS");
  if (!tone_hz || !tone_rms) GTEST_SKIP() << "needs the output tone of wasapi_capture_test.sh";

  auto recorder = Recorder::start(wasapi_capture_device(SoundSource::system_audio));
  ASSERT_TRUE(recorder.has_value()) << recorder.error().reason;
  // Until the engine's first audio arrives (some seconds under Wine) the quiet time is
  // recorded as silence; wait for a second of sound after it.
  const auto quiet_stretch = [](const std::vector<std::int16_t>& samples) {
    std::size_t longest = 0, run = 0;
    for (std::int16_t sample : samples) longest = std::max(longest, run = sample == 0 ? run + 1 : 0);
    return longest;
  };
  for (int i = 0; i < 300 && !recorder->failure(); ++i) {
    if (recorder->recorded_seconds() >= 3.0 && quiet_stretch(recorder->latest_samples(1.0)) < 160) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(recorder->failure().has_value()) << *recorder->failure();
  ASSERT_GE(recorder->recorded_seconds(), 3.0);
  const auto samples = recorder->latest_samples(1.0);
  EXPECT_LT(quiet_stretch(samples), 160u);
  expect_tone(samples, *tone_hz, *tone_rms);
}

TEST(WasapiSystemSound, NoInputThatRecordsTheOutputGivesTheRefusal) {
  if (std::getenv("SONAREL_EXPECT_NO_MONITOR") == nullptr) GTEST_SKIP() << "needs wasapi_capture_test.sh";
  auto recorder = Recorder::start(wasapi_capture_device(SoundSource::system_audio));
  ASSERT_FALSE(recorder.has_value());
  EXPECT_EQ(recorder.error().reason,
            "recording the output is refused and no input such as Stereo Mix records it: "
            "Windows returned an error: (0x88890003)");
}

// Windows answers a program that may not use the device with E_ACCESSDENIED when the
// endpoint is activated or its client initialised: for a microphone that is its privacy
// settings, said with where to change them; recording the output has no such switch, and
// Windows' text stays. Either way waiting cannot help; any other failure may pass.
TEST(WasapiSetupFailure, AccessDeniedIsBlockedAndForAMicrophoneNamesThePrivacySettings) {
  using Kind = CaptureFailure::Kind;
  const std::string call_text = "could not open the microphone: Windows returned an error: (0x80070005)";
  struct Case {
    const char* what;
    SoundSource source;
    HRESULT code;
    CaptureFailure expected;
  };
  const Case cases[] = {
      {"a microphone denied", SoundSource::microphone, E_ACCESSDENIED,
       {"Windows' privacy settings do not let sonarel use the microphone (Settings, Privacy, Microphone)", Kind::blocked}},
      {"the output denied", SoundSource::system_audio, E_ACCESSDENIED, {call_text, Kind::blocked}},
      {"a microphone in use elsewhere", SoundSource::microphone, AUDCLNT_E_DEVICE_IN_USE, {call_text, Kind::passing}},
      {"a microphone removed", SoundSource::microphone, AUDCLNT_E_DEVICE_INVALIDATED, {call_text, Kind::passing}},
      {"the audio service stopped", SoundSource::system_audio, AUDCLNT_E_SERVICE_NOT_RUNNING, {call_text, Kind::passing}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setup_failure(c.source, c.code, call_text), c.expected) << c.what;
  }
}

TEST(WindowsErrorText, SystemDescriptionThenTheCode) {
  const std::string text = platform::windows_error_text(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  const std::string description = platform::system_error_description(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  ASSERT_FALSE(description.empty());
  EXPECT_NE(description.back(), '\n');
  EXPECT_NE(description.back(), ' ');
  EXPECT_EQ(text, "Windows returned an error: " + description + " (0x80070005)");
}

TEST(WindowsErrorText, NoDescriptionGivesTheCodeAlone) {
  // AUDCLNT_E_DEVICE_INVALIDATED has no system message.
  EXPECT_EQ(platform::windows_error_text(static_cast<HRESULT>(0x88890004)),
            "Windows returned an error: (0x88890004)");
  EXPECT_EQ(platform::windows_error_text("microphone stopped working", static_cast<HRESULT>(0x88890004)),
            "microphone stopped working: Windows returned an error: (0x88890004)");
}

TEST(WindowsErrorText, NtCodesAreLookedUpInNtdll) {
  const auto code = static_cast<HRESULT>(0xD0000034);  // STATUS_OBJECT_NAME_NOT_FOUND as an HRESULT
  const std::string description = platform::system_error_description(code);
  const std::string text = platform::windows_error_text(code);
  EXPECT_EQ(text, description.empty() ? "Windows returned an error: (0xD0000034)"
                                      : "Windows returned an error: " + description + " (0xD0000034)");
  EXPECT_EQ(text.substr(text.size() - 12), "(0xD0000034)");
  std::printf("NT code text: %s\n", text.c_str());
}

TEST(WindowsErrorText, ComErrorInformationComesFirstAndIsUsedOnce) {
  Microsoft::WRL::ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  BSTR description = SysAllocString(L"The device said no \u2026 \t\r\n");
  create->SetDescription(description);
  SysFreeString(description);
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(&info), S_OK);
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);

  EXPECT_EQ(platform::windows_error_text(E_FAIL), "Windows returned an error: The device said no \xE2\x80\xA6 (0x80004005)");
  EXPECT_EQ(platform::windows_error_text(E_FAIL),
            "Windows returned an error: " + platform::system_error_description(E_FAIL) + " (0x80004005)");
}

}  // namespace
}  // namespace sonarel::audio

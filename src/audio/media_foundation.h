#pragma once

// Media Foundation, loaded at run time from the system folder. Windows editions without
// it (the "N" editions without the Media Feature Pack) still start the program and only
// decoding fails there, with a clear reason; the exe imports no Media Foundation DLL.

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <expected>
#include <string>

namespace sonarel::audio {

// The entry points the program calls, with their documented signatures.
struct MediaFoundationFunctions {
  decltype(&::MFStartup) startup = nullptr;
  decltype(&::MFShutdown) shutdown = nullptr;
  decltype(&::MFCreateMediaType) create_media_type = nullptr;
  decltype(&::MFCreateSample) create_sample = nullptr;
  decltype(&::MFCreateMemoryBuffer) create_memory_buffer = nullptr;
  decltype(&::MFInitMediaTypeFromWaveFormatEx) init_media_type_from_wave_format = nullptr;
  decltype(&::MFCreateWaveFormatExFromMFMediaType) create_wave_format_from_media_type = nullptr;
  decltype(&::MFCreateSourceReaderFromURL) create_source_reader_from_url = nullptr;
  decltype(&::MFCreateFile) create_file = nullptr;
  decltype(&::MFCreateSourceResolver) create_source_resolver = nullptr;
  decltype(&::MFCreateSourceReaderFromMediaSource) create_source_reader_from_media_source = nullptr;
};

// One started Media Foundation: MFStartup when it is made, MFShutdown when it goes.
// Declare it before every Media Foundation object it serves, so they are released first.
class MediaFoundation {
 public:
  // Loads the libraries on first use (they stay loaded) and starts Media Foundation;
  // a lower-case reason when it is missing or does not start.
  static std::expected<MediaFoundation, std::string> start();

  MediaFoundation(MediaFoundation&& other) noexcept;
  MediaFoundation& operator=(MediaFoundation&& other) noexcept;
  MediaFoundation(const MediaFoundation&) = delete;
  MediaFoundation& operator=(const MediaFoundation&) = delete;
  ~MediaFoundation();

  [[nodiscard]] const MediaFoundationFunctions& functions() const noexcept { return *functions_; }

 private:
  explicit MediaFoundation(const MediaFoundationFunctions* functions) noexcept : functions_(functions) {}
  const MediaFoundationFunctions* functions_ = nullptr;  // null once moved from
};

}  // namespace sonarel::audio

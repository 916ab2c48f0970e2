#pragma once

// An audio file decoded through Media Foundation's source reader, one part at a time, to
// the program's 16 000 Hz mono signed 16-bit samples. Only the parts asked for are decoded.

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/media_foundation.h"
#include "audio/media_time.h"
#include "audio/mono16k_converter.h"

namespace sonarel::audio {

// How the samples reach 16 kHz mono.
enum class FileConversion {
  reader_first,    // ask the reader for them; where it refuses, take float and resample
  resampler_only,  // always take float at the file's own rate and resample (tests)
};

class MediaFile {
 public:
  // Puts a reader of one's own in front of Windows' reader (tests make it misbehave).
  using ReaderWrapper =
      std::function<Microsoft::WRL::ComPtr<IMFSourceReader>(Microsoft::WRL::ComPtr<IMFSourceReader>)>;

  // Opens the file at a UTF-8 path, of any length. COM must be initialised on the calling
  // thread; every call is made on it. A reason for the user when it cannot be read ("the
  // file is empty", "Windows returned an error: …").
  static std::expected<MediaFile, std::string> open(const std::string& path,
                                                    FileConversion conversion = FileConversion::reader_first,
                                                    const ReaderWrapper& wrap_reader = {});

  // The length the file declares, when it declares one, at most kLongestMediaSeconds.
  [[nodiscard]] std::optional<double> duration_seconds() const { return duration_seconds_; }
  // False when the source says it cannot seek: then only its start can be read.
  [[nodiscard]] bool can_seek() const { return can_seek_; }
  // True when the reader gives 16 kHz mono itself, false when the resampler runs.
  [[nodiscard]] bool reader_converts() const { return reader_converts_; }

  // Decodes from `start` for at most `length` seconds; empty when the file has no sound
  // there. A failed seek or read fails this part only; once the conversion has failed
  // (a format the file changes to mid-way), every later call fails with its reason.
  std::expected<std::vector<std::int16_t>, std::string> samples(double start, double length);

 private:
  MediaFile(MediaFoundation media_foundation, Microsoft::WRL::ComPtr<IMFSourceReader> reader);
  std::expected<void, std::string> choose_output(FileConversion conversion);
  std::expected<void, std::string> take_float_format();

  MediaFoundation media_foundation_;  // first: shut down after the objects below are released
  Microsoft::WRL::ComPtr<IMFSourceReader> reader_;
  bool reader_converts_ = true;
  std::optional<Mono16kConverter> converter_;  // used when the reader does not convert
  std::optional<std::string> conversion_failure_;  // set for good once the converter failed
  std::optional<double> duration_seconds_;
  bool can_seek_ = true;
  std::uint32_t rate_ = 16000;       // of what the reader delivers
  std::uint32_t block_align_ = 2;    // of what the reader delivers
  bool at_start_ = true;             // nothing read yet: no seek needed for the start
};

}  // namespace sonarel::audio

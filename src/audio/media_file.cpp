/*
 * Decodes a media file's sound into 16 kHz mono 16-bit samples through a Media Foundation source
 * reader. Opening checks the file, creates the reader, selects its sound and settles who
 * resamples: the reader itself, or a converter fed with the reader's float output. Each request
 * for samples then seeks if needed, pulls decoded blocks, trims them to the wanted stretch and
 * copies or converts them. The frame rate and block size kept in the object describe what the
 * reader delivers, so they must change together with its format. A conversion failure is
 * remembered and ends all later requests.
 */
#include "audio/media_file.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows_error_text;

constexpr DWORD kAudioStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr double kHundredNanosecondsPerSecond = 10'000'000.0;
constexpr UINT32 kRate = 16000;

constexpr char kEmpty[] = "the file is empty";
constexpr char kFolder[] = "it is a folder, not a file";
constexpr char kNoSoundTrack[] = "it holds no sound";
constexpr char kDecodingFailed[] = "its sound cannot be decoded";

// Call this straight after the failing Win32 call, since a later call may overwrite the thread's
// last error.
std::string last_error_text() { return windows_error_text(HRESULT_FROM_WIN32(GetLastError())); }

// The checks that give a plainer reason than the decoder would: missing, a folder, empty,
// locked or not readable.
std::expected<void, std::string> check_readable(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
    return std::unexpected(last_error_text());
  }
  if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(kFolder);
  // The size comes in two 32-bit halves, and both must be zero: a file of exactly 4 GiB has a low
  // half of 0 and a high half of 1.
  if (attributes.nFileSizeHigh == 0 && attributes.nFileSizeLow == 0) return std::unexpected(kEmpty);
  // Opening it the way the decoder will shows a lock or missing rights by their own names.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  // The handle served only as a test. The file can still change or be locked before the reader
  // opens it, so the reader's own errors are handled as well.
  CloseHandle(file);
  return {};
}

// Builds a partial type with only the major type and subtype set. Rate and channels stay open for
// the reader to fill in, which is why take_float_format() asks for the complete type afterwards.
std::expected<ComPtr<IMFMediaType>, std::string> audio_type(const MediaFoundationFunctions& mf, const GUID& subtype) {
  ComPtr<IMFMediaType> type;
  HRESULT hr = mf.create_media_type(type.GetAddressOf());
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, subtype);
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  return type;
}

// The length the source declares, in seconds; none when it declares nothing, a value of another
// type, or zero. Nothing is decoded to check it.
std::optional<double> declared_duration(IMFSourceReader& reader) {
  PROPVARIANT value;
  PropVariantInit(&value);
  std::optional<double> seconds;
  if (SUCCEEDED(reader.GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                &value)) &&
      value.vt == VT_UI8 && value.uhVal.QuadPart > 0) {
    seconds = media_seconds(value.uhVal.QuadPart);
  }
  PropVariantClear(&value);
  return seconds;
}

// Without an answer the source counts as seekable: a seek it refuses fails that part only.
bool source_can_seek(IMFSourceReader& reader) {
  PROPVARIANT value;
  PropVariantInit(&value);
  bool can_seek = true;
  if (SUCCEEDED(reader.GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS, &value)) &&
      value.vt == VT_UI4) {
    can_seek = (value.ulVal & MFMEDIASOURCE_CAN_SEEK) != 0;
  }
  PropVariantClear(&value);
  return can_seek;
}

std::expected<void, std::string> seek(IMFSourceReader& reader, double seconds) {
  PROPVARIANT position;
  PropVariantInit(&position);
  // With GUID_NULL as the time format, the position must be a signed 64-bit count of
  // 100-nanosecond units: 1.5 seconds is 15,000,000.
  position.vt = VT_I8;
  position.hVal.QuadPart = media_time_from_seconds(seconds);
  const HRESULT hr = reader.SetCurrentPosition(GUID_NULL, position);
  PropVariantClear(&position);
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  return {};
}

// The reader through a byte stream: Media Foundation's URL parsing does not promise to take
// the \\?\ form of a long path, while MFCreateFile opens it as a file name.
std::expected<ComPtr<IMFSourceReader>, std::string> reader_from_byte_stream(const MediaFoundationFunctions& mf,
                                                                            const std::wstring& path) {
  // Each step runs only if those before it succeeded, so the first failure stays in hr until the
  // single check after the last step.
  ComPtr<IMFByteStream> stream;
  HRESULT hr = mf.create_file(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_ALLOW_WRITE_SHARING,
                              path.c_str(), stream.GetAddressOf());
  ComPtr<IMFSourceResolver> resolver;
  if (SUCCEEDED(hr)) hr = mf.create_source_resolver(resolver.GetAddressOf());
  // The name is only for the resolver to choose the decoder by its extension.
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
  ComPtr<IUnknown> object;
  // The second flag lets the resolver go on when the extension does not fit the content, as with
  // an MP3 named .wav.
  constexpr DWORD kResolution =
      MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_CONTENT_DOES_NOT_HAVE_TO_MATCH_EXTENSION_OR_MIME_TYPE;
  if (SUCCEEDED(hr)) {
    hr = resolver->CreateObjectFromByteStream(stream.Get(), name.c_str(), kResolution, nullptr, &type,
                                              object.GetAddressOf());
  }
  ComPtr<IMFMediaSource> source;
  if (SUCCEEDED(hr)) hr = object.As(&source);
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  // From here the reader shuts the source down when it is released.
  ComPtr<IMFSourceReader> reader;
  hr = mf.create_source_reader_from_media_source(source.Get(), nullptr, reader.GetAddressOf());
  if (FAILED(hr)) {
    const std::string reason = windows_error_text(hr);
    // No reader has taken the source over, so it must be shut down here; releasing the pointer
    // alone does not do that.
    source->Shutdown();
    return std::unexpected(reason);
  }
  return reader;
}

std::expected<ComPtr<IMFSourceReader>, std::string> create_reader(const MediaFoundationFunctions& mf,
                                                                  const std::wstring& path) {
  if (platform::has_long_path_prefix(path)) return reader_from_byte_stream(mf, path);
  ComPtr<IMFSourceReader> reader;
  const HRESULT hr = mf.create_source_reader_from_url(path.c_str(), nullptr, reader.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  return reader;
}

}  // namespace

std::expected<MediaFile, std::string> MediaFile::open(const std::string& path, FileConversion conversion,
                                                      const ReaderWrapper& wrap_reader) {
  // Absolute for the reader, which has no current folder of its own; with the \\?\ prefix
  // when longer than MAX_PATH.
  const std::wstring wide = platform::win32_path(platform::absolute_path(platform::to_utf16(path)));
  // Checked before Media Foundation starts, so that a missing or empty file is reported in plain
  // words and without that cost.
  if (auto readable = check_readable(wide); !readable) return std::unexpected(std::move(readable.error()));

  // Declared before the reader, so that an early return releases the reader first and this object
  // after it.
  auto media_foundation = MediaFoundation::start();
  if (!media_foundation) return std::unexpected(std::move(media_foundation.error()));

  auto created = create_reader(media_foundation->functions(), wide);
  if (!created) return std::unexpected(std::move(created.error()));
  ComPtr<IMFSourceReader> reader = std::move(*created);
  // The wrapper goes on before the first call to the reader, so that stream selection, format
  // choice and reading all pass through it.
  if (wrap_reader) reader = wrap_reader(std::move(reader));

  // Only the sound is decoded, also in a file that has pictures.
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  // A file without an audio stream shows itself by refusing this selection, so a failure here is
  // reported as no sound rather than by its error code.
  const HRESULT hr = reader->SetStreamSelection(kAudioStream, TRUE);
  if (FAILED(hr)) return std::unexpected(kNoSoundTrack);

  MediaFile file(std::move(*media_foundation), std::move(reader));
  if (auto chosen = file.choose_output(conversion); !chosen) return std::unexpected(std::move(chosen.error()));
  file.duration_seconds_ = declared_duration(*file.reader_.Get());
  file.can_seek_ = source_can_seek(*file.reader_.Get());
  return file;
}

MediaFile::MediaFile(MediaFoundation media_foundation, ComPtr<IMFSourceReader> reader)
    : media_foundation_(std::move(media_foundation)), reader_(std::move(reader)) {}

// Settles the reader's output format. With reader_first, only a refused format leads on to the
// float path; failing to build the type ends with an error. Any other conversion value goes
// straight to float.
std::expected<void, std::string> MediaFile::choose_output(FileConversion conversion) {
  const MediaFoundationFunctions& mf = media_foundation_.functions();
  if (conversion == FileConversion::reader_first) {
    auto pcm = mono16k_media_type(mf);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    // Windows 8 and later resample in the reader; where it refuses, the resampler below does.
    if (SUCCEEDED(reader_->SetCurrentMediaType(kAudioStream, nullptr, pcm->Get()))) {
      reader_converts_ = true;
      rate_ = kRate;
      // One frame is a single 16-bit sample, hence 2 bytes. samples() leaves the converter alone
      // while reader_converts_ is set, so it can be empty here.
      block_align_ = 2;
      converter_.reset();
      return {};
    }
  }
  auto type = audio_type(mf, MFAudioFormat_Float);
  if (!type) return std::unexpected(std::move(type.error()));
  const HRESULT hr = reader_->SetCurrentMediaType(kAudioStream, nullptr, type->Get());
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  reader_converts_ = false;
  return take_float_format();
}

// Makes the resampler for the float format the reader now delivers.
std::expected<void, std::string> MediaFile::take_float_format() {
  // Runs at opening and again when the format changes in mid-stream. It reads back the complete
  // format, because the request named only float: 44,100 Hz stereo, for example, gives a block of
  // 2 × 4 = 8 bytes.
  ComPtr<IMFMediaType> current;
  HRESULT hr = reader_->GetCurrentMediaType(kAudioStream, current.GetAddressOf());
  WAVEFORMATEX* format = nullptr;
  UINT32 size = 0;
  if (SUCCEEDED(hr)) {
    hr = media_foundation_.functions().create_wave_format_from_media_type(current.Get(), &format, &size,
                                                                          MFWaveFormatExConvertFlag_Normal);
  }
  if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
  // If creating the new converter fails, this stays empty. The mid-stream caller then records the
  // failure, which keeps later calls from using an empty converter.
  converter_.reset();
  auto converter = Mono16kConverter::create(*format);
  rate_ = format->nSamplesPerSec;
  block_align_ = format->nBlockAlign;
  // The format block belongs to the caller and is freed before the converter's result is checked,
  // so that both outcomes release it. The rate and block size are copied out first.
  CoTaskMemFree(format);
  if (!converter) return std::unexpected(std::move(converter.error()));
  converter_.emplace(std::move(*converter));
  return {};
}

// Returns the sound from `start` for `length` seconds, both in seconds. The stretch is bounded
// twice: by the blocks' timestamps and by a count of frames at the reader's rate.
std::expected<std::vector<std::int16_t>, std::string> MediaFile::samples(double start, double length) {
  if (conversion_failure_) return std::unexpected(*conversion_failure_);
  // A resampler that failed may hold part of a stream or none: its output cannot be
  // trusted any more, so the file gives nothing from then on.
  const auto conversion_failed = [this](std::string reason) {
    conversion_failure_ = reason;
    return std::unexpected(std::move(reason));
  };

  // NaN is caught first because clamp would let it through, and rounding it to a frame count has
  // no meaningful result. A negative length becomes 0.
  length = std::isnan(length) ? 0.0 : std::clamp(length, 0.0, kLongestMediaSeconds);
  // The first request from the beginning reads without a seek, so it also works on a source that
  // cannot seek. Every later request seeks, even back to 0.
  if (!at_start_ || start > 0) {
    if (auto sought = seek(*reader_.Get(), start); !sought) return std::unexpected(std::move(sought.error()));
  }
  // Cleared before reading, so that a read that fails midway still makes the next request seek.
  at_start_ = false;

  const LONGLONG begin = media_time_from_seconds(start);
  const LONGLONG end = media_time_from_seconds(start + length);
  // Worked out anew at each use because a format change can alter rate_. Ten seconds at 44,100 Hz
  // are 441,000 frames.
  const auto wanted_frames = [&] { return static_cast<std::uint64_t>(std::llround(length * rate_)); };
  std::uint64_t taken_frames = 0;
  std::vector<std::int16_t> output;

  for (;;) {
    DWORD flags = 0;
    LONGLONG time = 0;
    ComPtr<IMFSample> sample;
    HRESULT hr = reader_->ReadSample(kAudioStream, 0, nullptr, &flags, &time, sample.GetAddressOf());
    if (FAILED(hr)) return std::unexpected(windows_error_text(hr));
    // The stream can report an error by this flag although the call itself succeeded.
    if (flags & MF_SOURCE_READERF_ERROR) return std::unexpected(kDecodingFailed);
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED && !reader_converts_) {
      // The new format already applies to the sample of this same read, so the switch comes before
      // that sample is used. The old converter is drained first, or the tail it still holds would
      // be lost with it.
      if (auto drained = converter_->drain(output); !drained) return conversion_failed(std::move(drained.error()));
      if (auto taken = take_float_format(); !taken) return conversion_failed(std::move(taken.error()));
    }
    // A read may succeed without a sample; the loop then goes on unless the stream has ended.
    if (sample) {
      if (time >= end) break;
      ComPtr<IMFMediaBuffer> buffer;
      hr = sample->ConvertToContiguousBuffer(buffer.GetAddressOf());
      BYTE* data = nullptr;
      DWORD bytes = 0;
      if (SUCCEEDED(hr)) hr = buffer->Lock(&data, nullptr, &bytes);
      if (FAILED(hr)) return std::unexpected(windows_error_text(hr));

      // Seeking lands at or before the start: what lies before it is dropped.
      const std::uint64_t frames = bytes / block_align_;
      // For a start at 10 s and a block stamped 9.9 s, 0.1 s × 44,100 Hz puts it 4,410 frames
      // behind. A block of 1,024 frames is then skipped whole, as the skip is capped at the
      // block's size.
      const double behind =
          time < begin ? (static_cast<double>(begin) - static_cast<double>(time)) / kHundredNanosecondsPerSecond * rate_
                       : 0.0;
      const auto skip = static_cast<std::uint64_t>(std::min(static_cast<double>(frames), std::round(behind)));
      // The inner min keeps the unsigned subtraction from wrapping when more frames were taken
      // than are now wanted. With 441,000 wanted and 440,000 taken, a block of 1,024 gives only
      // 1,000.
      const std::uint64_t take = std::min(frames - skip, wanted_frames() - std::min(wanted_frames(), taken_frames));
      const std::span<const std::uint8_t> part(data + skip * block_align_, take * block_align_);
      std::expected<void, std::string> appended;
      if (reader_converts_) {
        // 16 kHz mono 16-bit, as the reader was asked for.
        const std::size_t old_size = output.size();
        // One frame is one output sample here, so growing by `take` makes room for exactly the 2 ×
        // take bytes copied next.
        output.resize(old_size + take);
        std::memcpy(output.data() + old_size, part.data(), part.size());
      } else {
        appended = converter_->convert(part, output);
      }
      // Unlocked before the result is checked, so that a failed conversion also releases the
      // buffer. `data` and `part` must not be used after this.
      buffer->Unlock();
      if (!appended) return conversion_failed(std::move(appended.error()));
      taken_frames += take;
      if (taken_frames >= wanted_frames()) break;
    }
    // Tested after the sample, so that sound arriving together with the end flag is still kept.
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
  }
  if (!reader_converts_) {
    // The resampler holds back some sound until it sees what follows; draining fetches this last
    // part.
    if (auto drained = converter_->drain(output); !drained) return conversion_failed(std::move(drained.error()));
  }
  // The resampler's edges may add a few samples beyond the length.
  output.resize(std::min<std::size_t>(output.size(), static_cast<std::size_t>(std::llround(length * kRate))));
  // A file that ends early gives fewer samples than asked for, possibly none, and that is no
  // error. Two seconds give at most 32,000.
  return output;
}

}  // namespace sonarel::audio

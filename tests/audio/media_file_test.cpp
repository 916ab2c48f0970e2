// Decoding parts of audio files through Media Foundation (runs under Wine).
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "audio/media_file.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"

namespace sonarel::audio {
namespace {

using Microsoft::WRL::ComPtr;

// Second k of the test sound is a tone of 300 + 100·(k mod 20) Hz, so the frequency of a
// decoded part tells where in the file it lies.
double tone_hz(double second) { return 300.0 + 100.0 * (static_cast<int>(second) % 20); }

// Appends the value's bytes as they lie in memory. WAV fields are little-endian, so this gives a
// valid header on a little-endian machine, as Windows runs on.
void put16(std::string& bytes, std::uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }
void put32(std::string& bytes, std::uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// A 16-bit PCM WAV file of `seconds` at `rate` with `channels` equal channels.
std::string wav_bytes(double seconds, std::uint32_t rate, std::uint16_t channels) {
  // The fraction of a frame is cut off. For 30 s at 44100 Hz in stereo this is 1,323,000 frames
  // and 1,323,000 · 2 · 2 = 5,292,000 bytes of data.
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t data_bytes = frames * channels * 2;
  std::string bytes = "RIFF";
  // The RIFF size counts what follows this field: 4 bytes of "WAVE", 8 + 16 of the "fmt " chunk
  // and 8 of the "data" chunk's head make 36, then come the samples.
  put32(bytes, 36 + data_bytes);
  bytes += "WAVEfmt ";
  put32(bytes, 16);
  put16(bytes, 1);
  put16(bytes, channels);
  put32(bytes, rate);
  put32(bytes, rate * channels * 2);
  put16(bytes, static_cast<std::uint16_t>(channels * 2));
  put16(bytes, 16);
  bytes += "data";
  put32(bytes, data_bytes);
  double phase = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The phase is summed step by step instead of being computed from i, so the wave runs on
    // without a jump where the tone changes at a whole second. A jump could add or hide a zero
    // crossing, which is what measured_hz counts.
    phase += 2 * std::numbers::pi * tone_hz(static_cast<double>(i) / rate) / rate;
    const auto value = static_cast<std::int16_t>(std::lround(0.4 * 32767 * std::sin(phase)));
    for (std::uint16_t c = 0; c < channels; ++c) put16(bytes, static_cast<std::uint16_t>(value));
  }
  return bytes;
}

// Frequency from rising zero crossings over [from, to) seconds of 16 kHz samples.
double measured_hz(const std::vector<std::int16_t>& samples, double from, double to) {
  // There must be samples after `from`: end - begin is unsigned, and an empty range would divide
  // by zero. Only `to` is cut to the length of the samples.
  const auto begin = static_cast<std::size_t>(from * 16000);
  const auto end = std::min(samples.size(), static_cast<std::size_t>(to * 16000));
  int rising = 0;
  // A negative sample followed by one of zero or more counts once per period. Over half a second,
  // one crossing more or less moves the result by 2 Hz, so a tolerance of 6 Hz still tells tones
  // 100 Hz apart.
  for (std::size_t i = begin + 1; i < end; ++i) rising += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
  return rising / (static_cast<double>(end - begin) / 16000.0);
}

// Windows' own reader with chosen faults in front of it.
struct ReaderFaults {
  bool cannot_seek = false;                       // the characteristics lack MFMEDIASOURCE_CAN_SEEK
  HRESULT seek_result = S_OK;                     // a failure here fails every seek
  int format_change_at_read = 0;                  // this read (from 1) reports a new format; 0: none
  ComPtr<IMFMediaType> changed_format = nullptr;  // what the reader then says it delivers; none: it fails
};

// Stands between MediaFile and the real reader. Most calls go straight through; seeking, reading,
// the current format and the source's characteristics are where the faults come in.
class FaultyReader final : public IMFSourceReader {
 public:
  FaultyReader(ComPtr<IMFSourceReader> inner, ReaderFaults faults)
      : inner_(std::move(inner)), faults_(std::move(faults)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // Just these two interfaces are given out. The request is not passed to inner_, since a
    // pointer from there would lead the caller past the faults.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReader)) {
      *object = static_cast<IMFSourceReader*>(this);
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the members are gone after `delete this`.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD index, WINBOOL* selected) override {
    return inner_->GetStreamSelection(index, selected);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD index, WINBOOL selected) override {
    return inner_->SetStreamSelection(index, selected);
  }
  HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD index, DWORD type_index, IMFMediaType** type) override {
    return inner_->GetNativeMediaType(index, type_index, type);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD index, IMFMediaType** type) override {
    // Until ReadSample has reported the change, the real format is given. From then on the answer
    // is the same for every stream index.
    if (!format_changed_) return inner_->GetCurrentMediaType(index, type);
    // Without a replacement the query itself fails. With one, the temporary ComPtr takes a
    // reference of its own and Detach hands that one to the caller, so faults_ keeps its format
    // for further queries.
    if (!faults_.changed_format) return MF_E_INVALIDMEDIATYPE;
    *type = ComPtr<IMFMediaType>(faults_.changed_format).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD index, DWORD* reserved, IMFMediaType* type) override {
    return inner_->SetCurrentMediaType(index, reserved, type);
  }
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID format, REFPROPVARIANT position) override {
    // Returns before inner_ hears of the seek, so the real reader stays where it was and can still
    // deliver from there.
    if (FAILED(faults_.seek_result)) return faults_.seek_result;
    return inner_->SetCurrentPosition(format, position);
  }
  HRESULT STDMETHODCALLTYPE ReadSample(DWORD index, DWORD control, DWORD* actual_index, DWORD* flags,
                                       LONGLONG* time, IMFSample** sample) override {
    const HRESULT hr = inner_->ReadSample(index, control, actual_index, flags, time, sample);
    // Failed reads are not counted. The count starts at 1 and runs over the reader's whole life,
    // not per part, so the change is reported once at most, and with 0 it is not reported at all.
    if (SUCCEEDED(hr) && ++reads_ == faults_.format_change_at_read) {
      // Set for good, so GetCurrentMediaType keeps to the changed format. The sample itself is
      // passed on untouched: only the flag and the stated format differ from what the real reader
      // says.
      format_changed_ = true;
      *flags |= MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Flush(DWORD index) override { return inner_->Flush(index); }
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD index, REFGUID service, REFIID iid, void** object) override {
    return inner_->GetServiceForStream(index, service, iid, object);
  }
  HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD index, REFGUID guid, PROPVARIANT* value) override {
    const HRESULT hr = inner_->GetPresentationAttribute(index, guid, value);
    // Other attributes, such as the duration, pass unchanged. The type is checked first because
    // ulVal has a meaning only in a VT_UI4 value; then one bit is cleared and the other
    // characteristics stay.
    if (SUCCEEDED(hr) && faults_.cannot_seek && guid == MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS &&
        value->vt == VT_UI4) {
      value->ulVal &= ~static_cast<ULONG>(MFMEDIASOURCE_CAN_SEEK);
    }
    return hr;
  }

 private:
  // Private, so that the object can end only through Release and cannot be put on the stack.
  ~FaultyReader() = default;

  std::atomic<ULONG> references_{0};  // the first ComPtr takes the first reference
  ComPtr<IMFSourceReader> inner_;
  ReaderFaults faults_;
  int reads_ = 0;
  bool format_changed_ = false;
};

MediaFile::ReaderWrapper with_faults(ReaderFaults faults) {
  // The faults are captured by value: the wrapper can outlive the argument, and each reader it
  // makes gets its own copy and its own count of reads.
  return [faults](ComPtr<IMFSourceReader> inner) {
    return ComPtr<IMFSourceReader>(new FaultyReader(std::move(inner), faults));
  };
}

// A format the resampler cannot take: PCM without a rate.
ComPtr<IMFMediaType> format_without_rate(const MediaFoundationFunctions& mf) {
  ComPtr<IMFMediaType> type;
  // EXPECT and not ASSERT, because ASSERT leaves the function with a bare `return`, which does not
  // compile where a value is returned.
  EXPECT_TRUE(SUCCEEDED(mf.create_media_type(type.GetAddressOf())));
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1);
  // The rate is the one thing wrong here. Channels, bits and block size (1 · 16 / 8 = 2) agree
  // with each other, and 0 bytes per second follows from the rate of 0.
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2);
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0);
  return type;
}

// Gives each test a folder of its own in the temp directory and removes it afterwards. What a test
// puts there must go through write or make_folder, which note it in created_; a leftover would
// keep the folder from being removed.
class MediaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::wstring(temp) + L"sonarel-media-file-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    // Backwards, so that what lies in a folder goes before the folder: RemoveDirectoryW takes only
    // empty ones.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      // DeleteFileW fails on a folder, which then falls to RemoveDirectoryW, so one list serves
      // for both kinds.
      if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  // Writes `bytes` to `name` in the test folder; returns the UTF-8 path.
  std::string write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
    // Share mode 0 keeps others from opening the file while this handle is open. As a local it
    // ends with the function, before the test gets to use the path.
    platform::UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.valid());
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    created_.push_back(path);
    return platform::to_utf8(path);
  }
  std::string make_folder(const std::wstring& name) {
    const std::wstring path = folder_ + L"\\" + name;
    // Creates the last folder of the path only, so nested folders must be made from the outside
    // in. That order also makes the reverse walk in TearDown right.
    CreateDirectoryW(path.c_str(), nullptr);
    created_.push_back(path);
    return platform::to_utf8(path);
  }

  // As a member it is there before SetUp and lasts until after TearDown, so the COM objects a test
  // holds in locals are released while the apartment still exists.
  platform::ComApartment com_{COINIT_MULTITHREADED};
  std::wstring folder_;
  std::vector<std::wstring> created_;
};

TEST_F(MediaFileTest, PartsComeFromWhereTheyWereAskedFor16kHzMonoInBothConversions) {
  const std::string path = write(L"tones.wav", wav_bytes(30.0, 44100, 2));
  for (const FileConversion conversion : {FileConversion::reader_first, FileConversion::resampler_only}) {
    const char* name = conversion == FileConversion::reader_first ? "reader first" : "resampler only";
    SCOPED_TRACE(name);
    auto file = MediaFile::open(path, conversion);
    ASSERT_TRUE(file.has_value()) << file.error();
    // Whether the reader converts under reader_first is left open here; under resampler_only it
    // must not.
    if (conversion == FileConversion::resampler_only) {
      EXPECT_FALSE(file->reader_converts());
    }
    ASSERT_TRUE(file->duration_seconds().has_value());
    EXPECT_NEAR(*file->duration_seconds(), 30.0, 0.01);

    // Out of order, as a file run asks: a third, two thirds, then the start.
    for (const double start : {4.0, 14.0, 0.0}) {
      SCOPED_TRACE(start);
      auto samples = file->samples(start, 12.0);
      ASSERT_TRUE(samples.has_value()) << samples.error();
      EXPECT_NEAR(static_cast<double>(samples->size()), 192'000, 200);
      // Each window of half a second lies inside one second of the file, so it holds a single
      // tone. For start 14 and second 6.5 that is second 20.5 of the file, and 20 mod 20 = 0 gives
      // 300 Hz.
      for (double second = 0.5; second < 11; second += 2) {
        EXPECT_NEAR(measured_hz(*samples, second, second + 0.5), tone_hz(start + second), 6) << second;
      }
    }
    // The end: only what is left.
    auto tail = file->samples(25.0, 12.0);
    ASSERT_TRUE(tail.has_value()) << tail.error();
    EXPECT_NEAR(static_cast<double>(tail->size()), 5 * 16000, 200);
  }
}

TEST_F(MediaFileTest, AShortFileIsReadWhole) {
  auto file = MediaFile::open(write(L"short.wav", wav_bytes(3.0, 22050, 1)));
  ASSERT_TRUE(file.has_value()) << file.error();
  // Asking for more than the file holds is no error: 3 s give 3 · 16000 = 48,000 samples.
  auto samples = file->samples(0.0, 12.0);
  ASSERT_TRUE(samples.has_value()) << samples.error();
  EXPECT_NEAR(static_cast<double>(samples->size()), 48'000, 100);
}

TEST_F(MediaFileTest, NamesWithAnyCharactersAndLongPathsOpen) {
  const std::string unusual = write(L"Sigur R\u00f3s \u65e5\u672c \u0416.wav", wav_bytes(2.0, 16000, 1));
  // Deeper than MAX_PATH: folders of 100 characters each. They are opened in the \\?\ form
  // through a byte stream, here as on Windows; Wine itself has no length limit, so that
  // route, not the limit, is what this shows.
  std::wstring relative;
  // Makes a…, then a…\b…, then a…\b…\c…, each parent before its child. With separators and file
  // name that is 3 · 101 + 8 = 311 characters below the test folder, against a MAX_PATH of 260.
  for (int i = 0; i < 3; ++i) {
    relative += std::wstring(100, static_cast<wchar_t>(L'a' + i));
    make_folder(relative);
    relative += L"\\";
  }
  const std::string long_path = write(relative + L"long.wav", wav_bytes(2.0, 16000, 1));
  ASSERT_GT(long_path.size(), 300u);
  std::string long_with_slashes = long_path;
  std::ranges::replace(long_with_slashes, '\\', '/');
  for (const std::string& path : {unusual, long_path, long_with_slashes}) {
    SCOPED_TRACE(path);
    auto file = MediaFile::open(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_TRUE(file->can_seek());
    // The tail is read first, so the next part needs a seek backwards. From 1.5 s of 2 s, half a
    // second or 8,000 samples are left.
    auto tail = file->samples(1.5, 12.0);
    ASSERT_TRUE(tail.has_value()) << tail.error();
    EXPECT_NEAR(static_cast<double>(tail->size()), 8'000, 100);
    auto samples = file->samples(0.0, 12.0);
    ASSERT_TRUE(samples.has_value()) << samples.error();
    EXPECT_NEAR(static_cast<double>(samples->size()), 32'000, 100);
  }
}

TEST_F(MediaFileTest, WhatCannotBeReadSaysWhy) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason;  // the start of it
  };
  const Case cases[] = {
      {"empty", write(L"empty.mp3", ""), "the file is empty"},
      {"a folder", make_folder(L"folder.mp3"), "it is a folder, not a file"},
      {"missing", platform::to_utf8(folder_ + L"\\missing.mp3"), "Windows returned an error: "},
      {"text", write(L"text.mp3", "This is not a song.\r\n"), "Windows returned an error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = MediaFile::open(c.path);
    ASSERT_FALSE(file.has_value());
    // Only the start is compared, as the rest of the message comes from the system.
    EXPECT_TRUE(file.error().starts_with(c.reason)) << file.error();
  }

  // A WAV with no sound at all either is refused with a reason for the user or opens and
  // has nothing to give; a file run says "it holds no sound" then.
  auto header_only = MediaFile::open(write(L"zero.wav", wav_bytes(0.0, 44100, 2)));
  if (header_only) {
    auto samples = header_only->samples(0.0, 12.0);
    ASSERT_TRUE(samples.has_value()) << samples.error();
    EXPECT_TRUE(samples->empty());
  } else {
    EXPECT_TRUE(header_only.error() == "it holds no sound" ||
                header_only.error().starts_with("Windows returned an error: "))
        << header_only.error();
  }
}

// What the reader says about the file, seen through a reader with faults.
TEST_F(MediaFileTest, ASourceThatCannotSeekOrRefusesASeekStillGivesItsStart) {
  const std::string path = write(L"faults.wav", wav_bytes(30.0, 44100, 2));
  struct Case {
    const char* name;
    ReaderFaults faults;
    bool can_seek;
  };
  // The second case sets both faults, because clearing the characteristic alone would not stop a
  // seek from working. The third claims that it can seek and then refuses, so can_seek stays true
  // there.
  const Case cases[] = {
      {"as Windows reads it", {}, true},
      {"a source that cannot seek", {.cannot_seek = true, .seek_result = MF_E_INVALIDREQUEST}, false},
      {"a seek refused", {.seek_result = MF_E_INVALIDREQUEST}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = MediaFile::open(path, FileConversion::reader_first, with_faults(c.faults));
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->can_seek(), c.can_seek);
    // A refused seek fails that part alone; the start needs none and still comes.
    auto third = file->samples(4.0, 12.0);
    EXPECT_EQ(third.has_value(), SUCCEEDED(c.faults.seek_result));
    if (!third) {
      EXPECT_TRUE(third.error().starts_with("Windows returned an error: ")) << third.error();
    }
    if (FAILED(c.faults.seek_result)) {
      auto start = file->samples(0.0, 12.0);
      ASSERT_TRUE(start.has_value()) << start.error();
      EXPECT_NEAR(static_cast<double>(start->size()), 192'000, 200);
      // The length alone would not show where the part came from; 500 Hz here does.
      EXPECT_NEAR(measured_hz(*start, 2.5, 3.0), tone_hz(2.5), 6);
    }
  }
}

// Once the resampler has failed on a format the file changes to, the file gives nothing
// more: in particular never the reader's float bytes taken for 16-bit samples.
TEST_F(MediaFileTest, AFormatChangeTheResamplerCannotFollowEndsTheFilesDecoding) {
  const std::string path = write(L"changes.wav", wav_bytes(30.0, 44100, 2));
  // Needed to create the format in the second case. Declared before `cases`, it is destroyed after
  // them and so outlives the media type they hold.
  auto media_foundation = MediaFoundation::start();
  ASSERT_TRUE(media_foundation.has_value()) << media_foundation.error();
  struct Case {
    const char* name;
    ComPtr<IMFMediaType> changed_format;
  };
  const Case cases[] = {
      {"the new format cannot be read", nullptr},
      {"the resampler refuses the new format", format_without_rate(media_foundation->functions())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader is not to convert, so its format matters to the resampler. Two reads pass as they
    // are and the third reports the change, which has to fall within the first part asked for.
    auto file = MediaFile::open(path, FileConversion::resampler_only,
                                with_faults({.format_change_at_read = 3, .changed_format = c.changed_format}));
    ASSERT_TRUE(file.has_value()) << file.error();
    auto changed = file->samples(4.0, 12.0);
    ASSERT_FALSE(changed.has_value());
    for (const double start : {0.0, 14.0}) {
      SCOPED_TRACE(start);
      auto later = file->samples(start, 12.0);
      EXPECT_FALSE(later.has_value()) << later->size() << " samples";
      if (!later) {
        // Unlike a refused seek, this failure stays with the file: parts before and after the
        // failed one must give the same error again.
        EXPECT_EQ(later.error(), changed.error());
      }
    }
  }
}

TEST_F(MediaFileTest, AFileLockedByAnotherProgramIsNamedAsSuch) {
  const std::string path = write(L"locked.wav", wav_bytes(2.0, 16000, 1));
  // Opened with share mode 0 and held to the end of the test, so any further open fails with error
  // 32, which as an HRESULT reads 0x80070020.
  platform::UniqueFileHandle lock(CreateFileW(platform::to_utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock.valid());
  auto file = MediaFile::open(path);
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().find("(0x80070020)"), std::string::npos) << file.error();  // ERROR_SHARING_VIOLATION
}

}  // namespace
}  // namespace sonarel::audio

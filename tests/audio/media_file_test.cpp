// Decoding parts of audio files through Media Foundation (runs under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "audio/media_file.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"

namespace sonarel::audio {
namespace {

// Second k of the test sound is a tone of 300 + 100·(k mod 20) Hz, so the frequency of a
// decoded part tells where in the file it lies.
double tone_hz(double second) { return 300.0 + 100.0 * (static_cast<int>(second) % 20); }

void put16(std::string& bytes, std::uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }
void put32(std::string& bytes, std::uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// A 16-bit PCM WAV file of `seconds` at `rate` with `channels` equal channels.
std::string wav_bytes(double seconds, std::uint32_t rate, std::uint16_t channels) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t data_bytes = frames * channels * 2;
  std::string bytes = "RIFF";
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
    phase += 2 * std::numbers::pi * tone_hz(static_cast<double>(i) / rate) / rate;
    const auto value = static_cast<std::int16_t>(std::lround(0.4 * 32767 * std::sin(phase)));
    for (std::uint16_t c = 0; c < channels; ++c) put16(bytes, static_cast<std::uint16_t>(value));
  }
  return bytes;
}

// Frequency from rising zero crossings over [from, to) seconds of 16 kHz samples.
double measured_hz(const std::vector<std::int16_t>& samples, double from, double to) {
  const auto begin = static_cast<std::size_t>(from * 16000);
  const auto end = std::min(samples.size(), static_cast<std::size_t>(to * 16000));
  int rising = 0;
  for (std::size_t i = begin + 1; i < end; ++i) rising += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
  return rising / (static_cast<double>(end - begin) / 16000.0);
}

class MediaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"sonarel-media-file-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  // Writes `bytes` to `name` in the test folder; returns the UTF-8 path.
  std::string write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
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
    CreateDirectoryW(path.c_str(), nullptr);
    created_.push_back(path);
    return platform::to_utf8(path);
  }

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
  auto samples = file->samples(0.0, 12.0);
  ASSERT_TRUE(samples.has_value()) << samples.error();
  EXPECT_NEAR(static_cast<double>(samples->size()), 48'000, 100);
}

TEST_F(MediaFileTest, NamesWithAnyCharactersAndLongPathsOpen) {
  const std::string unusual = write(L"Sigur R\u00f3s \u65e5\u672c \u0416.wav", wav_bytes(2.0, 16000, 1));
  // Deeper than MAX_PATH: folders of 100 characters each.
  std::wstring relative;
  for (int i = 0; i < 3; ++i) {
    relative += std::wstring(100, static_cast<wchar_t>(L'a' + i));
    make_folder(relative);
    relative += L"\\";
  }
  const std::string long_path = write(relative + L"long.wav", wav_bytes(2.0, 16000, 1));
  ASSERT_GT(long_path.size(), 300u);
  for (const std::string& path : {unusual, long_path}) {
    auto file = MediaFile::open(path);
    ASSERT_TRUE(file.has_value()) << file.error();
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
    EXPECT_TRUE(file.error().starts_with(c.reason)) << file.error();
  }

  // A WAV with no sound at all opens and has nothing to give.
  auto header_only = MediaFile::open(write(L"zero.wav", wav_bytes(0.0, 44100, 2)));
  if (header_only) {
    auto samples = header_only->samples(0.0, 12.0);
    EXPECT_TRUE(!samples || samples->empty());
  }
}

TEST_F(MediaFileTest, AFileLockedByAnotherProgramIsNamedAsSuch) {
  const std::string path = write(L"locked.wav", wav_bytes(2.0, 16000, 1));
  platform::UniqueFileHandle lock(CreateFileW(platform::to_utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock.valid());
  auto file = MediaFile::open(path);
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().find("(0x80070020)"), std::string::npos) << file.error();  // ERROR_SHARING_VIOLATION
}

}  // namespace
}  // namespace sonarel::audio

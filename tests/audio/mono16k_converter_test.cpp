// The conversion to 16 kHz mono through the system's resampler (runs under Wine).
#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "audio/mono16k_converter.h"
#include "platform/windows/unique_handle.h"

namespace sonarel::audio {
namespace {

// The first field is the plain WAVE_FORMAT_IEEE_FLOAT tag, 3; the rest is the common tail of the
// subtypes made from such tags.
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

WAVEFORMATEX plain_format(WORD tag, std::uint32_t rate, WORD channels, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = tag;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz 176,400 bytes per second. Zero
  // channels, or one of 4 bits, give 0.
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

WAVEFORMATEXTENSIBLE extensible_float(std::uint32_t rate, WORD channels) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format = plain_format(WAVE_FORMAT_EXTENSIBLE, rate, channels, 32);
  // Counts only the bytes after the WAVEFORMATEX part: 40 - 18 = 22. A reader of the format learns
  // from it that the mask and subtype are there.
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = 32;
  // Any count other than 2 gets the one centre speaker, so mask and channels agree for mono and
  // stereo only.
  format.dwChannelMask = channels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : SPEAKER_FRONT_CENTER;
  format.SubFormat = kSubtypeFloat;
  return format;
}

// `seconds` of a sine at `hz` with peak `level` (of full scale), every channel the same,
// in the sample layout of `format`.
std::vector<std::uint8_t> tone(const WAVEFORMATEX& format, bool is_float, double hz, double seconds, double level) {
  // is_float must fit the format, 32 bits with it and 16 without: the offsets come from
  // wBitsPerSample, but the number of bytes written comes from the sample's type.
  const auto frames = static_cast<std::size_t>(format.nSamplesPerSec * seconds);
  std::vector<std::uint8_t> bytes(frames * format.nBlockAlign);
  for (std::size_t i = 0; i < frames; ++i) {
    const double value = level * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / format.nSamplesPerSec);
    for (WORD channel = 0; channel < format.nChannels; ++channel) {
      // Channels are interleaved. In 32-bit stereo, channel 1 of frame 10 lies at 10 · 8 + 1 · 4 =
      // 84.
      std::uint8_t* at = bytes.data() + i * format.nBlockAlign + channel * (format.wBitsPerSample / 8);
      if (is_float) {
        const auto sample = static_cast<float>(value);
        std::memcpy(at, &sample, sizeof sample);
      } else {
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
        std::memcpy(at, &sample, sizeof sample);
      }
    }
  }
  return bytes;
}

struct Measured {
  double rms = 0;
  double hz = 0;
};

// Level and frequency (from rising zero crossings) away from the edges.
Measured measure(const std::vector<std::int16_t>& samples) {
  Measured measured;
  // Leaves out a tenth at either end, where the resampler's filter starts and runs out. Of 32,000
  // samples 25,600 are measured, or 1.6 s, in which 440 Hz crosses zero upwards about 704 times.
  // With no samples the results are NaN, which fails EXPECT_NEAR.
  const std::size_t begin = samples.size() / 10;
  const std::size_t end = samples.size() - samples.size() / 10;
  double energy = 0;
  int rising = 0;
  for (std::size_t i = begin; i < end; ++i) {
    energy += static_cast<double>(samples[i]) * samples[i];
    // The first sample has no predecessor in the range; with begin at 0, i - 1 would wrap round.
    if (i > begin && samples[i - 1] < 0 && samples[i] >= 0) ++rising;
  }
  const double seconds = static_cast<double>(end - begin) / 16000.0;
  measured.rms = std::sqrt(energy / static_cast<double>(end - begin)) / 32768.0;
  measured.hz = rising / seconds;
  return measured;
}

class Mono16kConverterTest : public ::testing::Test {
 protected:
  // Lives as long as the fixture, so a converter held in a test's local is released before COM is
  // shut down.
  platform::ComApartment com_{COINIT_MULTITHREADED};
};

struct ToneCase {
  const char* name;
  WORD tag;
  std::uint32_t rate;
  WORD channels;
  bool is_float;
  bool extensible;
};

TEST_F(Mono16kConverterTest, EveryInputLayoutGivesTheToneAt16kHzMono) {
  const ToneCase cases[] = {
      {"48 kHz stereo float (extensible)", WAVE_FORMAT_EXTENSIBLE, 48000, 2, true, true},
      {"44.1 kHz stereo 16-bit", WAVE_FORMAT_PCM, 44100, 2, false, false},
      {"44.1 kHz mono float", WAVE_FORMAT_IEEE_FLOAT, 44100, 1, true, false},
      {"22.05 kHz mono 16-bit", WAVE_FORMAT_PCM, 22050, 1, false, false},
      {"16 kHz mono 16-bit", WAVE_FORMAT_PCM, 16000, 1, false, false},
      {"8 kHz mono 16-bit", WAVE_FORMAT_PCM, 8000, 1, false, false},
  };
  constexpr double kSeconds = 2.0;
  constexpr double kHz = 440.0;
  constexpr double kLevel = 0.5;
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEXTENSIBLE storage{};
    // extensible_float sets the tag itself, so c.tag is not used for such a case.
    if (c.extensible) {
      storage = extensible_float(c.rate, c.channels);
    } else {
      storage.Format = plain_format(c.tag, c.rate, c.channels, c.is_float ? 32 : 16);
    }
    // A reference and not a copy: a WAVEFORMATEX copied out of storage would lose the mask and
    // subtype that follow it, which the extensible tag and cbSize promise.
    const WAVEFORMATEX& format = storage.Format;
    auto converter = Mono16kConverter::create(format);
    ASSERT_TRUE(converter.has_value()) << converter.error();

    // Fed in uneven pieces of whole frames, as a capture or a decoder delivers it.
    const auto input = tone(format, c.is_float, kHz, kSeconds, kLevel);
    std::vector<std::int16_t> output;
    std::size_t at = 0;
    // The pieces grow as 997, 1495, 2242 frames and so on, and the last is cut to what is left.
    // Both bounds are multiples of nBlockAlign, so no piece splits a frame.
    for (std::size_t frames = 997; at < input.size(); frames = frames * 3 / 2) {
      const std::size_t length = std::min(frames * format.nBlockAlign, input.size() - at);
      auto converted = converter->convert(std::span(input).subspan(at, length), output);
      ASSERT_TRUE(converted.has_value()) << converted.error();
      at += length;
    }
    // The resampler holds some samples back until it is drained. convert and drain both add to the
    // same output, so its size covers the whole input.
    auto drained = converter->drain(output);
    ASSERT_TRUE(drained.has_value()) << drained.error();

    // Every input second becomes 16 000 samples, give or take the filter's edge.
    EXPECT_NEAR(static_cast<double>(output.size()), kSeconds * 16000, 128);
    const Measured measured = measure(output);
    EXPECT_NEAR(measured.hz, kHz, 2.0);
    // The RMS of a sine is its peak divided by √2, here about 0.354. Stereo must give the same as
    // mono: adding the two equal channels without halving would give 0.707.
    EXPECT_NEAR(measured.rms, kLevel / std::numbers::sqrt2, 0.02);
  }
}

TEST_F(Mono16kConverterTest, AfterADrainTheNextInputIsANewStream) {
  const WAVEFORMATEX format = plain_format(WAVE_FORMAT_PCM, 44100, 1, 16);
  auto converter = Mono16kConverter::create(format);
  ASSERT_TRUE(converter.has_value()) << converter.error();
  const auto input = tone(format, false, 1000.0, 1.0, 0.25);
  // One converter serves both rounds. Anything the first drain left behind, or a stream still
  // marked as ended, would show in the second round's length or frequency.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::int16_t> output;
    ASSERT_TRUE(converter->convert(input, output).has_value());
    ASSERT_TRUE(converter->drain(output).has_value());
    EXPECT_NEAR(static_cast<double>(output.size()), 16000, 32);
    EXPECT_NEAR(measure(output).hz, 1000.0, 2.0);
  }
}

TEST_F(Mono16kConverterTest, PartialFramesAndEmptyInputAddNothing) {
  const WAVEFORMATEX format = plain_format(WAVE_FORMAT_PCM, 48000, 2, 16);
  auto converter = Mono16kConverter::create(format);
  ASSERT_TRUE(converter.has_value()) << converter.error();
  std::vector<std::int16_t> output;
  const std::uint8_t three_bytes[3] = {1, 2, 3};
  EXPECT_TRUE(converter->convert(std::span<const std::uint8_t>(), output).has_value());
  // A frame is 2 · 16 / 8 = 4 bytes, so three bytes hold no whole one. The call still succeeds.
  EXPECT_TRUE(converter->convert(three_bytes, output).has_value());
  EXPECT_TRUE(output.empty());
}

TEST_F(Mono16kConverterTest, FormatsOtherThanPcmAndFloatAreRefused) {
  // The first has a tag that is neither PCM nor float. The other two are PCM with no channels or
  // no rate, so looking at the tag alone would not refuse them.
  const WAVEFORMATEX formats[] = {
      plain_format(WAVE_FORMAT_ADPCM, 44100, 1, 4),
      plain_format(WAVE_FORMAT_PCM, 44100, 0, 16),
      plain_format(WAVE_FORMAT_PCM, 0, 1, 16),
  };
  for (const WAVEFORMATEX& format : formats) {
    auto converter = Mono16kConverter::create(format);
    ASSERT_FALSE(converter.has_value());
    EXPECT_EQ(converter.error(), "unsupported sound format");
  }
}

}  // namespace
}  // namespace sonarel::audio

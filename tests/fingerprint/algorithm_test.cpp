#include "fingerprint/algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fingerprint/algorithm_width.h"
#include "fingerprint/peak_values.h"
#include "fingerprint/reference_signature.h"
#include "support/music_like_audio.h"

namespace sonarel::fingerprint {
namespace {

constexpr std::size_t rate = 16000;

std::size_t peak_count(const Signature& s) {
  std::size_t count = 0;
  for (const auto& [band, peaks] : s.bands) count += peaks.size();
  return count;
}

// A plucked note: silence, then from `start` a sine that rises over 5 ms and dies away with a
// time constant of 80 ms.
std::vector<std::int16_t> pluck(std::size_t count, double hz, double amplitude, std::size_t start) {
  std::vector<std::int16_t> samples(count, 0);
  for (std::size_t i = start; i < count; ++i) {
    const double t = static_cast<double>(i - start) / rate;
    const double envelope = std::min(1.0, t / 0.005) * std::exp(-t / 0.08);
    samples[i] = static_cast<std::int16_t>(
        std::lround(amplitude * envelope * std::sin(6.283185307179586 * hz * t)));
  }
  return samples;
}

std::vector<std::int16_t> tone(std::size_t count, double hz, double amplitude, std::size_t start) {
  std::vector<std::int16_t> samples(count, 0);
  for (std::size_t i = start; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(i - start) / rate)));
  }
  return samples;
}

// How far the fast implementation may stray from the literal one. Its FFT rounds differently from
// a DFT computed in double precision and rounded once, so a power value can differ in its last
// bits. That can move a quantised magnitude or an interpolated fine bin by one unit, and when two
// compared powers are within a rounding step of each other, add or drop a peak. None of this
// happens on the audio below today; the bounds allow it rarely, and nothing more.
struct Differences {
  std::size_t matched = 0;     // same band, frame and bin (fine_bin within 1), magnitude within 1
  std::size_t identical = 0;   // of those, equal in every field
  std::size_t unmatched = 0;   // peaks of either side without a partner
};

Differences compare(const Signature& fast, const Signature& slow) {
  Differences d;
  for (const Band band : {Band::Low, Band::LowMid, Band::HighMid, Band::High}) {
    const auto f = fast.bands.find(band);
    const auto s = slow.bands.find(band);
    const std::vector<Peak> none;
    const std::vector<Peak>& fp = f == fast.bands.end() ? none : f->second;
    const std::vector<Peak>& sp = s == slow.bands.end() ? none : s->second;
    std::vector<bool> used(sp.size(), false);
    for (const Peak& p : fp) {
      bool found = false;
      for (std::size_t i = 0; i < sp.size() && !found; ++i) {
        const Peak& q = sp[i];
        if (used[i] || q.frame != p.frame) continue;
        if (std::abs(int{q.fine_bin} - int{p.fine_bin}) <= 1 &&
            std::abs(int{q.magnitude} - int{p.magnitude}) <= 1) {
          used[i] = true;
          found = true;
          ++d.matched;
          if (p == q) ++d.identical;
        }
      }
      if (!found) ++d.unmatched;
    }
    for (const bool u : used) {
      if (!u) ++d.unmatched;
    }
  }
  return d;
}

TEST(ComputeSignature, AgreesWithTheLiteralImplementationOnMusicLikeAudio) {
  struct Clip {
    double seconds;
    std::uint32_t seed;
  };
  // 5 s run through the history's wrap-around (625 frames) twice.
  for (const Clip clip : {Clip{5.0, 1}, Clip{3.0, 2}, Clip{3.0, 3}}) {
    SCOPED_TRACE("seed " + std::to_string(clip.seed));
    const std::vector<std::int16_t> audio =
        test_support::music_like_audio(static_cast<std::size_t>(clip.seconds * rate), clip.seed);
    const Signature fast = compute_signature(audio);
    const Signature slow = testing::reference_signature(audio);
    const std::size_t total = peak_count(slow);
    ASSERT_GT(total, 40 * clip.seconds) << "the audio should give a realistic number of peaks";
    const Differences d = compare(fast, slow);
    RecordProperty("seed_" + std::to_string(clip.seed),
                   std::to_string(d.identical) + " identical of " + std::to_string(total) + ", " +
                       std::to_string(d.unmatched) + " unmatched");
    EXPECT_EQ(fast.sample_count, slow.sample_count);
    EXPECT_EQ(fast.sample_rate, 16000u);
    EXPECT_LE(d.unmatched, total / 200) << d.matched << " matched";
    EXPECT_GE(d.identical, d.matched - total / 100);
    EXPECT_EQ(fast.bands.size(), slow.bands.size());
  }
}

TEST(ComputeSignature, KeepsPeaksInFrameOrderAndBinOrderWithinAFrame) {
  const Signature s = compute_signature(test_support::music_like_audio(4 * rate, 4));
  ASSERT_EQ(s.bands.size(), 4u);
  for (const auto& [band, peaks] : s.bands) {
    ASSERT_FALSE(peaks.empty());
    for (std::size_t i = 1; i < peaks.size(); ++i) {
      ASSERT_LE(peaks[i - 1].frame, peaks[i].frame);
      if (peaks[i - 1].frame == peaks[i].frame) {
        ASSERT_LT(peaks[i - 1].fine_bin, peaks[i].fine_bin);
      }
    }
    for (const Peak& p : peaks) {
      EXPECT_EQ(band_of_frequency(frequency_of(p.fine_bin)), band);
      EXPECT_GE(p.magnitude, 6167);
    }
  }
}

TEST(ComputeSignature, GivesTheSameSignatureWithEitherVectorWidth) {
  const std::vector<std::int16_t> audio = test_support::music_like_audio(3 * rate, 8);
  const Signature widest = compute_signature(audio, VectorWidth::widest);
  EXPECT_GT(peak_count(widest), 100u);
  EXPECT_EQ(widest, compute_signature(audio, VectorWidth::narrow));
  EXPECT_EQ(widest, compute_signature(audio));
}

TEST(ComputeSignature, IsDeterministicAndKeepsNothingBetweenCalls) {
  const std::vector<std::int16_t> a = test_support::music_like_audio(2 * rate, 5);
  const std::vector<std::int16_t> b = test_support::music_like_audio(2 * rate, 6);
  const Signature first = compute_signature(a);
  EXPECT_NE(compute_signature(b), first);
  EXPECT_EQ(compute_signature(a), first);
}

// Sample counts around the first analysed frame: frames are whole blocks of 128 samples, and
// frame n is analysed only once frame n + 45 exists. (Real sound hardly ever peaks in the first
// frames, where the window is still filling and every later frame is louder; the literal
// implementation checks that the same frames are analysed.)
TEST(ComputeSignature, HandlesSampleCountsAroundTheFirstAnalysedFrame) {
  struct Case {
    std::size_t count;
    bool silent;
    std::size_t analysed_frames;
  };
  const std::vector<Case> cases = {
      {0, true, 0},      {127, true, 0},     {5887, true, 0},    {5888, true, 1},
      {6015, true, 1},   {48000, true, 330}, {0, false, 0},      {127, false, 0},
      {5887, false, 0},  {5888, false, 1},   {6015, false, 1},   {6016, false, 2},
  };
  const std::vector<std::int16_t> music = test_support::music_like_audio(48000, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.silent ? " silent" : " music"));
    const std::vector<std::int16_t> samples =
        c.silent ? std::vector<std::int16_t>(c.count, 0)
                 : std::vector<std::int16_t>(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(c.count));
    const Signature s = compute_signature(samples);
    EXPECT_EQ(s.sample_count, c.count);
    EXPECT_EQ(s.sample_rate, 16000u);
    if (c.silent) {
      EXPECT_TRUE(s.bands.empty());
    }
    for (const auto& [band, peaks] : s.bands) {
      EXPECT_FALSE(peaks.empty());
      for (const Peak& p : peaks) EXPECT_LT(p.frame, c.analysed_frames);
    }
    if (c.count <= 6016) {
      EXPECT_EQ(s, testing::reference_signature(samples));
    }
  }
  // The remainder after the last whole block changes nothing but sample_count.
  Signature at_5888 = compute_signature(std::span(music).first(5888));
  const Signature at_6015 = compute_signature(std::span(music).first(6015));
  at_5888.sample_count = 6015;
  EXPECT_EQ(at_5888, at_6015);
}

// A peak must be louder than its bin in the following frames: a note that dies away gives one at
// its frequency, a little after its start (frame 124 is the first to hold sample 16000).
TEST(ComputeSignature, FindsAPluckedNoteAtItsFrequencyAndBand) {
  struct Case {
    double hz;
    Band band;
  };
  for (const Case c : {Case{300.0, Band::Low}, Case{1000.0, Band::LowMid},
                       Case{2500.0, Band::HighMid}, Case{5000.0, Band::High}}) {
    SCOPED_TRACE(c.hz);
    const Signature s = compute_signature(pluck(3 * rate, c.hz, 12000.0, rate));
    ASSERT_TRUE(s.bands.contains(c.band));
    std::size_t at_the_note = 0;
    for (const Peak& p : s.bands.at(c.band)) {
      if (std::abs(p.fine_bin * 125.0 / 1024.0 - c.hz) > 4.0) continue;
      ++at_the_note;
      EXPECT_GE(p.frame, 124u);
      EXPECT_LE(p.frame, 145u);
      EXPECT_GT(p.magnitude, 20000);
    }
    EXPECT_EQ(at_the_note, 1u);
  }
}

TEST(ComputeSignature, FindsNothingInSilence) {
  EXPECT_TRUE(compute_signature(std::vector<std::int16_t>(3 * rate, 0)).bands.empty());
}

// Sound that does not change finds no peaks once the window is full: a peak must be louder than
// the same bin in later frames.
TEST(ComputeSignature, FindsNoPeaksInSteadySoundAfterTheWindowFills) {
  for (const auto& samples : {std::vector<std::int16_t>(3 * rate, -32768),
                              tone(3 * rate, 1000.0, 8000.0, 0)}) {
    const Signature s = compute_signature(samples);
    for (const auto& [band, peaks] : s.bands) {
      for (const Peak& p : peaks) EXPECT_LT(p.frame, 16u);
    }
  }
}

TEST(PeakValues, QuantisesLogMagnitudes) {
  struct Case {
    float power;
    std::uint16_t magnitude;
  };
  const Case cases[] = {
      {0.015625f, 6167},                    // the threshold: ln(1/64) is below 1/64
      {1.0f, 6167},                         // ln 1 = 0, floored to 1/64
      {1e-10f, 6167},                       // the power floor
      {std::exp(1.0f), 7621},               // 1 * 1477.3 + 6144
      {std::exp(10.5f), 21655},             // 10.5 * 1477.3 + 6144
      {std::numeric_limits<float>::max(), 65535},
      {std::numeric_limits<float>::infinity(), 65535},
  };
  for (const Case c : cases) {
    EXPECT_EQ(quantised_magnitude(log_magnitude(c.power)), c.magnitude) << c.power;
  }
  EXPECT_FLOAT_EQ(log_magnitude(0.015625f), 6167.083f);
  EXPECT_EQ(quantised_magnitude(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(quantised_magnitude(-5.0f), 0);
  EXPECT_EQ(quantised_magnitude(65535.9f), 65535);
  EXPECT_EQ(quantised_magnitude(70000.0f), 65535);
}

TEST(PeakValues, ConvertsToIntegersWithSaturation) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  const std::pair<float, std::int32_t> cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0}, {inf, max}, {-inf, min},
      {2147483648.0f, max}, {-2147483648.0f, min}, {1e20f, max}, {-1e20f, min},
      {1.9f, 1}, {-1.9f, -1}, {-0.5f, 0}, {2147483520.0f, 2147483520},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(saturating_int32(v), expected) << v;
}

TEST(PeakValues, InterpolatesTheFineBin) {
  struct Case {
    const char* name;
    std::uint32_t bin;
    float mag, before, after;
    std::uint16_t fine_bin;
  };
  const Case cases[] = {
      {"symmetric", 100, 9000.0f, 8000.0f, 8000.0f, 6400},
      {"leaning up", 100, 10.0f, 8.0f, 9.0f, 6410},      // 32 / 3 = 10.67
      {"leaning down", 100, 10.0f, 9.0f, 8.0f, 6390},    // -10.67 truncates to -10
      {"flat top (0 / 0)", 100, 7000.0f, 7000.0f, 7000.0f, 6400},
      {"vertical (64 / 0)", 100, 5.0f, 4.0f, 6.0f, 6399},  // +inf saturates, low 16 bits
      {"neighbour equal to the peak", 1014, 9.0f, 9.0f, 1.0f, 1014 * 64 - 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fine_bin_of(c.bin, c.mag, c.before, c.after), c.fine_bin) << c.name;
  }
}

TEST(PeakValues, SortsFrequenciesIntoBands) {
  struct Case {
    std::uint16_t fine_bin;
    std::uint32_t hz;
    std::optional<Band> band;
  };
  // fine_bin * 125 / 1024, rounded down.
  const Case cases[] = {
      {2047, 249, std::nullopt}, {2048, 250, Band::Low},     {4259, 519, Band::Low},
      {4260, 520, Band::LowMid}, {11878, 1449, Band::LowMid}, {11879, 1450, Band::HighMid},
      {28671, 3499, Band::HighMid}, {28672, 3500, Band::High}, {45064, 5500, Band::High},
      {45065, 5501, std::nullopt}, {0, 0, std::nullopt},     {65535, 7999, std::nullopt},
  };
  for (const Case c : cases) {
    EXPECT_EQ(frequency_of(c.fine_bin), c.hz) << c.fine_bin;
    EXPECT_EQ(band_of_frequency(c.hz), c.band) << c.hz;
  }
}

}  // namespace
}  // namespace sonarel::fingerprint

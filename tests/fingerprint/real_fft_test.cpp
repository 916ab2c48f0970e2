#include "fingerprint/real_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "support/music_like_audio.h"

namespace sonarel::fingerprint {
namespace {

constexpr std::size_t n = RealFft2048::kSize;

std::vector<std::complex<double>> naive_dft(const std::vector<float>& x) {
  std::vector<std::complex<double>> out(RealFft2048::kBins);
  for (std::size_t k = 0; k < out.size(); ++k) {
    std::complex<double> sum;
    for (std::size_t j = 0; j < n; ++j) {
      const double angle = -2.0 * 3.141592653589793 * static_cast<double>((k * j) % n) / n;
      sum += static_cast<double>(x[j]) * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

struct FftCase {
  std::string name;
  std::vector<float> input;
};

std::vector<FftCase> fft_cases() {
  std::vector<FftCase> cases;
  {
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    cases.push_back({"impulse at 0", x});
  }
  {
    std::vector<float> x(n, 0.0f);
    x[777] = -32768.0f;
    cases.push_back({"impulse at 777", x});
  }
  cases.push_back({"constant", std::vector<float>(n, 32767.0f)});
  {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = (i % 2 == 0) ? 1000.0f : -1000.0f;
    cases.push_back({"Nyquist", x});
  }
  {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(20000.0 * std::sin(2.0 * 3.141592653589793 * 1000.5 * i / 16000.0) +
                                3.0 * std::cos(2.0 * 3.141592653589793 * 37.0 * i / n));
    }
    cases.push_back({"two tones, loud and faint", x});
  }
  {
    test_support::NoiseSource noise(7);
    std::vector<float> x(n);
    for (float& v : x) v = static_cast<float>(32767.0 * noise.next());
    cases.push_back({"white noise", x});
  }
  {
    const std::vector<std::int16_t> audio = test_support::music_like_audio(20000, 3);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(audio[15000 + i - n]);
    cases.push_back({"music-like audio", x});
  }
  return cases;
}

// The error is measured against the spectrum's scale sqrt(N) * |x| (Parseval). Float rounding
// over the 11 levels of this transform gives at most about 1e-7 of it (7.3e-8 on the two tones);
// the bound leaves room for other libraries' sines and cosines, not for a wrong bin or twiddle.
TEST(RealFft2048, MatchesADoublePrecisionDftOfTheSameInput) {
  RealFft2048 fft;
  for (const FftCase& c : fft_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<float> re(RealFft2048::kBins), im(RealFft2048::kBins);
    fft.transform(c.input.data(), re.data(), im.data());
    const std::vector<std::complex<double>> expected = naive_dft(c.input);
    double energy = 0.0;
    for (const float v : c.input) energy += static_cast<double>(v) * v;
    const double scale = std::sqrt(energy * n);
    double worst = 0.0;
    for (std::size_t k = 0; k < RealFft2048::kBins; ++k) {
      worst = std::max(worst, std::abs(std::complex<double>(re[k], im[k]) - expected[k]));
    }
    EXPECT_LE(worst, 5e-7 * scale) << "relative error " << worst / scale;
    RecordProperty(c.name, ::testing::PrintToString(worst / scale));
    // DC and Nyquist of a real input are real.
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[n / 2], 0.0f);
  }
}

TEST(RealFft2048, IsUnnormalised) {
  RealFft2048 fft;
  std::vector<float> x(n, 1.0f), re(RealFft2048::kBins), im(RealFft2048::kBins);
  fft.transform(x.data(), re.data(), im.data());
  EXPECT_EQ(re[0], 2048.0f);
  for (std::size_t k = 1; k < RealFft2048::kBins; ++k) {
    EXPECT_EQ(re[k], 0.0f) << k;
    EXPECT_EQ(im[k], 0.0f) << k;
  }
}

TEST(RealFft2048, GivesTheSameResultOnEveryCall) {
  RealFft2048 first, second;
  const std::vector<FftCase> cases = fft_cases();
  std::vector<float> re1(RealFft2048::kBins), im1(RealFft2048::kBins);
  std::vector<float> re2(RealFft2048::kBins), im2(RealFft2048::kBins);
  first.transform(cases.back().input.data(), re1.data(), im1.data());
  second.transform(cases[4].input.data(), re2.data(), im2.data());
  second.transform(cases.back().input.data(), re2.data(), im2.data());
  EXPECT_EQ(re1, re2);
  EXPECT_EQ(im1, im2);
}

// The power path squares 2 X and takes a quarter of the scale: exactly the same values as
// squaring X, including the floor.
TEST(RealFft2048, PowerSpectrumEqualsTheSquaredTransform) {
  RealFft2048 fft;
  constexpr float scale = 7.62939453125e-6f, floor = 1e-10f;
  for (const FftCase& c : fft_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<float> re(RealFft2048::kBins), im(RealFft2048::kBins), power(RealFft2048::kBins);
    fft.transform(c.input.data(), re.data(), im.data());
    for (std::size_t i = 0; i < n / 2; ++i) {
      fft.even_input()[i] = c.input[2 * i];
      fft.odd_input()[i] = c.input[2 * i + 1];
    }
    fft.power_packed(scale, floor, power.data());
    for (std::size_t k = 0; k < RealFft2048::kBins; ++k) {
      ASSERT_EQ(power[k], std::max((re[k] * re[k] + im[k] * im[k]) * scale, floor)) << k;
    }
  }
}

// The 8-float kernels (used where the processor has AVX) and the 4-float ones do the same
// operations on every value: their results agree bit for bit.
TEST(RealFft2048, GivesTheSameBitsWithEitherVectorWidth) {
  RealFft2048 wide(VectorWidth::widest), narrow(VectorWidth::narrow);
  RecordProperty("wide_vectors", wide.wide() ? "yes" : "no (the processor has no AVX)");
  EXPECT_FALSE(narrow.wide());
  for (const FftCase& c : fft_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<float> re1(RealFft2048::kBins), im1(RealFft2048::kBins);
    std::vector<float> re2(RealFft2048::kBins), im2(RealFft2048::kBins);
    wide.transform(c.input.data(), re1.data(), im1.data());
    narrow.transform(c.input.data(), re2.data(), im2.data());
    EXPECT_EQ(std::memcmp(re1.data(), re2.data(), re1.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(im1.data(), im2.data(), im1.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace sonarel::fingerprint

#include "listening/sound_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "fingerprint/real_fft.h"

namespace sonarel::listening {
namespace {

using fingerprint::RealFft2048;

constexpr double kRate = 16000.0;
constexpr double kBinHz = kRate / RealFft2048::kSize;
constexpr double kLowestMelHz = 80.0;
constexpr double kHighestMelHz = 7600.0;
// Pitch classes from the bass to the upper melody; above it harmonics blur them.
constexpr double kLowestPitchHz = 55.0;
constexpr double kHighestPitchHz = 2000.0;
// The frames whose levels make a step's level spread (20 ms), and the level an empty frame
// counts as (digital silence would otherwise spread without limit).
constexpr std::size_t kLevelFrameSamples = 320;
constexpr double kFloorDb = -100.0;
// Below this a band counts as empty: keeps the logarithm of quiet bands from ruling the shape.
constexpr double kPowerFloor = 1e-3;

double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hz_of_mel(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

// What every step's spectrum is read through: the weight of each FFT bin in each mel band
// (triangles between neighbouring centres), the pitch class of each bin (-1 outside the
// range) and the Hann window of the frames.
struct SpectrumTables {
  std::vector<std::array<float, kMelBands>> weights;
  std::vector<int> classes;
  std::array<float, RealFft2048::kSize> hann{};
};

SpectrumTables make_tables() {
  SpectrumTables tables;
  tables.weights.resize(RealFft2048::kBins);
  std::array<double, kMelBands + 2> edges{};
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i] = hz_of_mel(mel(kLowestMelHz) + (mel(kHighestMelHz) - mel(kLowestMelHz)) * static_cast<double>(i) /
                                                 static_cast<double>(kMelBands + 1));
  }
  for (std::size_t bin = 0; bin < tables.weights.size(); ++bin) {
    const double hz = static_cast<double>(bin) * kBinHz;
    for (std::size_t band = 0; band < kMelBands; ++band) {
      const double lo = edges[band], mid = edges[band + 1], hi = edges[band + 2];
      double weight = 0;
      if (hz > lo && hz <= mid) weight = (hz - lo) / (mid - lo);
      else if (hz > mid && hz < hi) weight = (hi - hz) / (hi - mid);
      tables.weights[bin][band] = static_cast<float>(weight);
    }
  }
  tables.classes.assign(RealFft2048::kBins, -1);
  for (std::size_t bin = 0; bin < tables.classes.size(); ++bin) {
    const double hz = static_cast<double>(bin) * kBinHz;
    if (hz < kLowestPitchHz || hz > kHighestPitchHz) continue;
    const long semitone = std::lround(12.0 * std::log2(hz / 440.0));
    tables.classes[bin] = static_cast<int>(((semitone % 12) + 12) % 12);
  }
  for (std::size_t n = 0; n < tables.hann.size(); ++n) {
    tables.hann[n] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / tables.hann.size()));
  }
  return tables;
}

// Made once and never destroyed: the window's keeping listening runs on a detached worker
// that may still read them while the process ends.
const SpectrumTables& spectrum_tables() {
  static const SpectrumTables* const tables = new SpectrumTables(make_tables());
  return *tables;
}

double level_spread_db(std::span<const std::int16_t> step) {
  // Samples after the last whole frame are left out; a step of 8000 gives 25 frames.
  const std::size_t frames = step.size() / kLevelFrameSamples;
  if (frames < 2) return 0.0;
  double sum = 0, sum_of_squares = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    double energy = 0;
    for (std::int16_t s : step.subspan(f * kLevelFrameSamples, kLevelFrameSamples)) energy += static_cast<double>(s) * s;
    const double mean_square = energy / (static_cast<double>(kLevelFrameSamples) * 32768.0 * 32768.0);
    const double db = mean_square > 0 ? std::max(kFloorDb, 10.0 * std::log10(mean_square)) : kFloorDb;
    sum += db;
    sum_of_squares += db * db;
  }
  const double n = static_cast<double>(frames);
  const double mean = sum / n;
  // The variance is the mean square less the squared mean: levels of -20 and -40 dB give 1000 -
  // 900 = 100, a spread of 10 dB. Rounding can take it just below zero when the levels are equal,
  // and max keeps sqrt from returning NaN.
  return std::sqrt(std::max(0.0, sum_of_squares / n - mean * mean));
}

// Values that are all zero stay zero, which avoids a division by zero.
void normalise(std::span<float> values) {
  const float norm = std::sqrt(std::inner_product(values.begin(), values.end(), values.begin(), 0.0f));
  if (norm > 0) {
    for (float& v : values) v /= norm;
  }
}

}  // namespace

// This is the cosine only because both shapes have length 1. An all-zero shape scores 0 against
// everything, itself included.
float similarity(const std::array<float, kShapeSize>& a, const std::array<float, kShapeSize>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

float similarity(const SoundFeatures& a, const SoundFeatures& b) { return similarity(a.shape, b.shape); }

FeatureExtractor::FeatureExtractor() : fft_(std::make_unique<RealFft2048>()) {}
// Defaulted here and not in the header, where RealFft2048 is only declared and unique_ptr could
// not delete it.
FeatureExtractor::~FeatureExtractor() = default;
FeatureExtractor::FeatureExtractor(FeatureExtractor&&) noexcept = default;
FeatureExtractor& FeatureExtractor::operator=(FeatureExtractor&&) noexcept = default;

SoundFeatures FeatureExtractor::features(std::span<const std::int16_t> step) {
  SoundFeatures out;
  double energy = 0;
  for (std::int16_t s : step) energy += static_cast<double>(s) * s;
  const double mean_square = step.empty() ? 0.0 : energy / static_cast<double>(step.size());
  out.loudness_db = 10.0 * std::log10(mean_square / (32768.0 * 32768.0));
  out.level_spread_db = level_spread_db(step);
  if (step.size() < RealFft2048::kSize || mean_square == 0.0) return out;

  // The power spectrum of Hann-windowed frames spread evenly over the step, averaged.
  const SpectrumTables& tables = spectrum_tables();
  const auto& hann = tables.hann;
  constexpr std::size_t kFrames = 4;
  std::array<float, RealFft2048::kSize> input{};
  std::array<float, RealFft2048::kBins> re{}, im{};
  std::vector<double> power(RealFft2048::kBins, 0.0);
  const std::size_t span = step.size() - RealFft2048::kSize;
  for (std::size_t f = 0; f < kFrames; ++f) {
    const std::size_t at = span * f / (kFrames - 1);
    for (std::size_t n = 0; n < input.size(); ++n) input[n] = static_cast<float>(step[at + n]) / 32768.0f * hann[n];
    fft_->transform(input.data(), re.data(), im.data());
    for (std::size_t k = 0; k < power.size(); ++k) power[k] += static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k];
  }

  std::array<double, kMelBands> bands{};
  std::array<double, kPitchClasses> pitches{};
  const auto& weights = tables.weights;
  const auto& classes = tables.classes;
  for (std::size_t k = 0; k < power.size(); ++k) {
    for (std::size_t b = 0; b < kMelBands; ++b) bands[b] += weights[k][b] * power[k];
    if (classes[k] >= 0) pitches[static_cast<std::size_t>(classes[k])] += power[k];
  }
  // Log-mel without its mean: the shape, not the level.
  double mean = 0;
  for (double& b : bands) mean += b = std::log10(b + kPowerFloor);
  mean /= kMelBands;
  std::span<float> shape(out.shape);
  for (std::size_t b = 0; b < kMelBands; ++b) shape[b] = static_cast<float>(bands[b] - mean);
  for (std::size_t p = 0; p < kPitchClasses; ++p) shape[kMelBands + p] = static_cast<float>(pitches[p]);
  normalise(shape.first(kMelBands));
  normalise(shape.subspan(kMelBands));
  normalise(shape);
  return out;
}

}  // namespace sonarel::listening

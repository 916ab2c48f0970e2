#pragma once

// What keeping listening knows of the sound without asking the service: for each half
// second, how loud it is and the shape of its spectrum (the energy in mel bands and in the
// twelve pitch classes), cheap enough to compute for hours.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace sonarel::fingerprint {
class RealFft2048;
}

namespace sonarel::listening {

// The sound is described in steps of this length.
inline constexpr double kFeatureStepSeconds = 0.5;
inline constexpr std::size_t kFeatureStepSamples = 8000;  // at 16 000 Hz
inline constexpr std::size_t kMelBands = 24;
inline constexpr std::size_t kPitchClasses = 12;
inline constexpr std::size_t kShapeSize = kMelBands + kPitchClasses;

struct SoundFeatures {
  // The level in dB below a full-scale square wave; -inf for digital silence.
  double loudness_db = 0;
  // How far the levels of its 20 ms frames spread around their mean (a standard deviation,
  // in dB): speech alone, with its pauses between words, spreads far more than music, whose
  // instruments fill the gaps. 0 for a step too short to tell.
  double level_spread_db = 0;
  // The spectral shape, of length 1 (or all zeros for silence): the similarity of two
  // steps is the dot product of their shapes, 1 for the same sound.
  std::array<float, kShapeSize> shape{};
};

// The similarity of two steps' shapes (or of any two shapes of length 1), from -1 to 1.
float similarity(const std::array<float, kShapeSize>& a, const std::array<float, kShapeSize>& b);
float similarity(const SoundFeatures& a, const SoundFeatures& b);

class FeatureExtractor {
 public:
  FeatureExtractor();
  ~FeatureExtractor();
  FeatureExtractor(FeatureExtractor&&) noexcept;
  FeatureExtractor& operator=(FeatureExtractor&&) noexcept;

  // The features of one step of 16 kHz mono samples (kFeatureStepSamples of them).
  SoundFeatures features(std::span<const std::int16_t> step);

 private:
  std::unique_ptr<fingerprint::RealFft2048> fft_;
};

}  // namespace sonarel::listening

#include "listening/sound_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace sonarel::listening {
namespace {

std::vector<std::int16_t> chord_step() {
  std::vector<std::int16_t> step(kFeatureStepSamples);
  for (std::size_t i = 0; i < step.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    step[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                                        3000 * std::sin(2 * std::numbers::pi * 330.0 * t));
  }
  return step;
}

SoundFeatures features_before_exit;

// Runs after every static object made since it was registered has been destroyed, as a
// detached worker still running while the process ends does.
void compare_after_static_destruction() {
  FeatureExtractor extractor;
  const SoundFeatures after = extractor.features(chord_step());
  std::_Exit(after.shape == features_before_exit.shape && after.loudness_db == features_before_exit.loudness_db ? 0 : 3);
}

void features_across_exit() {
  // Registered before the first features are computed: it runs after whatever they made.
  std::atexit(compare_after_static_destruction);
  FeatureExtractor extractor;
  features_before_exit = extractor.features(chord_step());
  std::exit(0);
}

// The window's keeping listening runs on a detached worker, which may still be computing
// features while the process ends: what the features read must outlive the process's
// static objects. A fresh process, so that nothing computed features before it.
TEST(SoundFeaturesAtExit, AWorkerStillComputingWhileTheProcessEndsReadsIntactTables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(features_across_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sonarel::listening

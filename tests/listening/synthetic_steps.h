#pragma once

// Half-second steps of made-up sound for the keep-listening tests.

#include <cmath>
#include <cstdint>

#include "listening/sound_features.h"

namespace sonarel::listening::testing {

// A step of one "song" (or one passage of a song): its own mix of six dimensions of the
// shape, with a little noise everywhere so that no two steps are the same. With `other`, that
// much of another song's mix is blended in (a passage that keeps some of the song's sound).
// A step of one "song" alone is song_step.
inline SoundFeatures blend_step(int song, int other, float share, int step) {
  SoundFeatures features;
  features.loudness_db = -20;
  std::uint32_t noise = static_cast<std::uint32_t>(step) * 2654435761u + 12345u;
  for (float& v : features.shape) {
    noise = noise * 1664525u + 1013904223u;
    v = 0.15f * static_cast<float>(noise >> 8) / 16777216.0f;
  }
  for (int k : {0, 2, 5, 7, 11, 13}) {
    features.shape[static_cast<std::size_t>(song + k) % kShapeSize] += 1.0f - share;
    if (other >= 0) features.shape[static_cast<std::size_t>(other + k) % kShapeSize] += share;
  }
  float norm = 0;
  for (float v : features.shape) norm += v * v;
  for (float& v : features.shape) v /= std::sqrt(norm);
  return features;
}

inline SoundFeatures song_step(int song, int step) { return blend_step(song, -1, 0.0f, step); }

}  // namespace sonarel::listening::testing

#pragma once

// Deterministic music-like test audio at 16 kHz: a chord progression of harmonic tones, a melody
// whose pitch glides and wobbles, short noise bursts like drum hits, and soft background noise.
// No files, no global state: the same arguments always give the same samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonarel::test_support {

// Small deterministic generator (xorshift32) for the noise parts.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  // Uniform in [-1, 1).
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

inline std::vector<std::int16_t> music_like_audio(std::size_t sample_count, std::uint32_t seed = 1) {
  constexpr double rate = 16000.0;
  constexpr double two_pi = 6.283185307179586;
  // Chord roots in Hz and the pitches (in semitones above the root) of each chord.
  constexpr double roots[] = {220.0, 174.61, 261.63, 196.0, 233.08, 146.83};
  constexpr double shapes[][3] = {{0, 4, 7}, {0, 3, 7}, {0, 4, 9}, {0, 5, 9}};
  // Melody notes in semitones above 440 Hz.
  constexpr double melody[] = {0, 2, 4, 7, 9, 7, 4, 12, 11, 7, 5, 4, 2, -1, 0, 3};
  constexpr std::size_t chord_length = 8000;    // 0.5 s
  constexpr std::size_t note_length = 2000;     // 0.125 s
  constexpr std::size_t beat_length = 4000;     // 0.25 s

  NoiseSource noise(seed);
  const std::size_t variation = seed % 5;
  std::vector<std::int16_t> samples(sample_count);
  double chord_phase[3][4] = {};
  double melody_phase = 0.0;
  double burst = 0.0;
  for (std::size_t i = 0; i < sample_count; ++i) {
    const double time = static_cast<double>(i) / rate;
    const std::size_t chord = i / chord_length + variation;
    const double root = roots[chord % std::size(roots)];
    const auto& shape = shapes[(chord / 2) % std::size(shapes)];
    const double chord_env = 0.6 + 0.4 * std::exp(-static_cast<double>(i % chord_length) / 3000.0);
    double value = 0.0;
    for (int voice = 0; voice < 3; ++voice) {
      const double f = root * std::pow(2.0, shape[voice] / 12.0);
      for (int h = 0; h < 4; ++h) {
        chord_phase[voice][h] += two_pi * f * (h + 1) / rate;
        if (chord_phase[voice][h] > two_pi) chord_phase[voice][h] -= two_pi;
        value += chord_env * 1800.0 / (h + 1) * std::sin(chord_phase[voice][h]);
      }
    }

    // Melody: each note glides from the previous pitch, with vibrato.
    const std::size_t note = i / note_length + variation * 3;
    const double from = melody[(note + std::size(melody) - 1) % std::size(melody)];
    const double to = melody[note % std::size(melody)];
    const double within = static_cast<double>(i % note_length) / note_length;
    const double glide = std::min(1.0, within * 4.0);
    const double semitones = from + (to - from) * glide + 0.3 * std::sin(two_pi * 5.5 * time);
    const double melody_hz = 440.0 * std::pow(2.0, semitones / 12.0);
    melody_phase += two_pi * melody_hz / rate;
    if (melody_phase > two_pi) melody_phase -= two_pi;
    const double melody_env = std::exp(-within * 2.0);
    value += melody_env * (5000.0 * std::sin(melody_phase) + 1500.0 * std::sin(2.0 * melody_phase) +
                           700.0 * std::sin(3.0 * melody_phase));

    // Noise bursts on the beat, decaying over about 30 ms.
    if (i % beat_length == 0) burst = (i / beat_length) % 4 == 2 ? 9000.0 : 5000.0;
    value += burst * noise.next();
    burst *= 0.9979;
    value += 150.0 * noise.next();

    samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
  }
  return samples;
}

}  // namespace sonarel::test_support

// What keeping listening costs while it hears sound it does not send: one hour of sound
// described in half-second steps (features) and judged by the policy (the detector, the
// song memory, the speech and fade watch). Songs of made-up chords that change every 3
// minutes, with a section every 40 s, so that changes are found and compared.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "listening/keep_listening_policy.h"
#include "listening/sound_features.h"

namespace {

using namespace sonarel::listening;

constexpr int kStepsPerHour = 7200;

// One step of the made-up programme: three notes of a chord that depends on the song and the
// section, with a little level movement.
std::vector<std::int16_t> programme_step(int step) {
  std::vector<std::int16_t> samples(kFeatureStepSamples);
  const int song = step / 360, section = (step / 80) % 3;
  const double root = 110.0 * std::pow(2.0, ((song * 5 + section * 2) % 12) / 12.0);
  const double level = 4000.0 * (1.0 + 0.2 * std::sin(step * 0.37));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = (static_cast<double>(step) * kFeatureStepSamples + static_cast<double>(i)) / 16000.0;
    double v = 0;
    for (double ratio : {1.0, 1.25, 1.5}) v += std::sin(2 * std::numbers::pi * root * ratio * t);
    samples[i] = static_cast<std::int16_t>(level * v / 3.0);
  }
  return samples;
}

// Features only: the cost of describing an hour of sound.
void BM_FeaturesOfAnHour(benchmark::State& state) {
  std::vector<std::vector<std::int16_t>> steps;
  for (int s = 0; s < 720; ++s) steps.push_back(programme_step(s));
  FeatureExtractor extractor;
  for (auto _ : state) {
    for (int s = 0; s < kStepsPerHour; ++s) {
      benchmark::DoNotOptimize(extractor.features(steps[static_cast<std::size_t>(s) % steps.size()]));
    }
  }
}
BENCHMARK(BM_FeaturesOfAnHour)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The policy over an hour of steps already described, every request found.
void BM_PolicyOverAnHour(benchmark::State& state) {
  FeatureExtractor extractor;
  std::vector<SoundFeatures> hour;
  for (int s = 0; s < kStepsPerHour; ++s) hour.push_back(extractor.features(programme_step(s)));
  for (auto _ : state) {
    KeepListeningPolicy policy([] { return 0.5; });
    int requests = 0;
    for (int s = 0; s < kStepsPerHour; ++s) {
      policy.add_step(hour[static_cast<std::size_t>(s)]);
      if (policy.take_request()) {
        ++requests;
        policy.answer(AnswerKind::found);
        policy.log_if_new("Song " + std::to_string(s / 360), "Band", std::fmod(s * 0.5, 180.0));
      }
    }
    benchmark::DoNotOptimize(requests);
  }
}
BENCHMARK(BM_PolicyOverAnHour)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

// Speed and memory of the fingerprint: compute_signature on 12 s of music-like audio, the data URI
// of its result, and as the floor the 1 500 forward real FFTs of the same audio done by FFTW.
// After the run it prints the best times with their fraction of the audio's 12 s, compute_signature
// / floor, and the peak heap of one call.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "fingerprint/algorithm.h"
#include "fingerprint/real_fft.h"
#include "fingerprint/signature_format.h"
#include "support/music_like_audio.h"

// ---- heap accounting: every operator new of this program goes through here ----
namespace {
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};
constexpr std::size_t header = 16;  // keeps the user block 16-byte aligned

void* counted_alloc(std::size_t size) {
  auto* base = static_cast<unsigned char*>(std::malloc(size + header));
  if (base == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(base) = size;
  const std::size_t now = heap_in_use.fetch_add(size) + size;
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return base + header;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  auto* base = static_cast<unsigned char*>(p) - header;
  heap_in_use.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using sonarel::fingerprint::compute_signature;
using sonarel::fingerprint::Signature;
using sonarel::fingerprint::signature_data_uri;

constexpr std::size_t sample_count = 192000;  // 12 s at 16 kHz
constexpr double audio_seconds = 12.0;
constexpr int fft_size = 2048;
constexpr std::size_t block = 128;
constexpr std::size_t frames = sample_count / block;  // 1 500

const std::vector<std::int16_t>& audio() {
  static const std::vector<std::int16_t> samples =
      sonarel::test_support::music_like_audio(sample_count, 1);
  return samples;
}

void BM_ComputeSignature(benchmark::State& state) {
  const std::vector<std::int16_t>& samples = audio();
  for (auto _ : state) {
    Signature s = compute_signature(samples);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ComputeSignature)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_SignatureDataUri(benchmark::State& state) {
  const Signature s = compute_signature(audio());
  for (auto _ : state) {
    std::string uri = signature_data_uri(s);
    benchmark::DoNotOptimize(uri);
  }
}
BENCHMARK(BM_SignatureDataUri)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The floor: 1 500 forward real FFTs of 2048 floats (one per 128-sample block of the 12 s) with
// FFTW's measured best plan. Only the transforms are timed: the input is one frame of the audio,
// placed once.
class FftwFloor {
 public:
  FftwFloor()
      : in_(fftwf_alloc_real(fft_size)),
        out_(fftwf_alloc_complex(fft_size / 2 + 1)),
        plan_(fftwf_plan_dft_r2c_1d(fft_size, in_, out_, FFTW_MEASURE)) {
    const std::vector<std::int16_t>& samples = audio();
    for (int k = 0; k < fft_size; ++k) in_[k] = static_cast<float>(samples[50000 + k]);
  }
  ~FftwFloor() {
    fftwf_destroy_plan(plan_);
    fftwf_free(out_);
    fftwf_free(in_);
  }
  FftwFloor(const FftwFloor&) = delete;
  FftwFloor& operator=(const FftwFloor&) = delete;

  void run() {
    for (std::size_t i = 0; i < frames; ++i) {
      fftwf_execute(plan_);
      benchmark::DoNotOptimize(out_[1][0]);
    }
  }

 private:
  float* in_;
  fftwf_complex* out_;
  fftwf_plan plan_;
};

void BM_FftwFloor(benchmark::State& state) {
  FftwFloor floor;
  for (auto _ : state) floor.run();
}
BENCHMARK(BM_FftwFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The project's own transform, 1 500 times on the same frame, to tell FFT time from the rest.
void BM_OwnFft(benchmark::State& state) {
  const std::vector<std::int16_t>& samples = audio();
  sonarel::fingerprint::RealFft2048 fft;
  std::vector<float> in(fft_size), re(fft_size / 2 + 1), im(fft_size / 2 + 1);
  for (int k = 0; k < fft_size; ++k) in[k] = static_cast<float>(samples[50000 + k]);
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames; ++i) {
      fft.transform(in.data(), re.data(), im.data());
      benchmark::DoNotOptimize(re[1]);
    }
  }
}
BENCHMARK(BM_OwnFft)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// compute_signature and the floor measured in turns, so that both see the same load from the
// rest of the (shared) machine: the best of each and the median of the pairwise ratios.
struct PairedRatio {
  double best_signature = 1e9, best_floor = 1e9, median_ratio = 0;
};

PairedRatio paired_ratio(int rounds) {
  FftwFloor floor;
  const std::vector<std::int16_t>& samples = audio();
  PairedRatio r;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    const double t0 = thread_cpu_seconds();
    Signature s = compute_signature(samples);
    benchmark::DoNotOptimize(s);
    const double t1 = thread_cpu_seconds();
    floor.run();
    const double t2 = thread_cpu_seconds();
    r.best_signature = std::min(r.best_signature, t1 - t0);
    r.best_floor = std::min(r.best_floor, t2 - t1);
    ratios.push_back((t1 - t0) / (t2 - t1));
  }
  std::sort(ratios.begin(), ratios.end());
  r.median_ratio = ratios[ratios.size() / 2];
  return r;
}

// Keeps each benchmark's best CPU time per iteration over its repetitions for the summary.
// The machine is shared: CPU time, and the best of several runs, are the figures least
// disturbed by other work.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        const double wall = run.real_accumulated_time / static_cast<double>(run.iterations);
        const std::string name = run.run_name.function_name;
        if (!cpu_.contains(name) || cpu < cpu_[name]) cpu_[name] = cpu;
        if (!wall_.contains(name) || wall < wall_[name]) wall_[name] = wall;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& cpu() const { return cpu_; }
  const std::map<std::string, double>& wall() const { return wall_; }

 private:
  std::map<std::string, double> cpu_;
  std::map<std::string, double> wall_;
};

std::size_t peak_heap_of_one_call() {
  const std::vector<std::int16_t>& samples = audio();
  const std::size_t before = heap_in_use.load();
  heap_peak.store(before);
  {
    Signature s = compute_signature(samples);
    benchmark::DoNotOptimize(s);
  }
  return heap_peak.load() - before;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  audio();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& cpu = reporter.cpu();
  const auto& wall = reporter.wall();
  auto figure = [&](const char* name, const char* what) {
    if (!cpu.contains(name)) return;
    std::printf("%s: %.3f ms CPU (best wall %.3f ms), %.2e of real time\n", what,
                cpu.at(name) * 1e3, wall.at(name) * 1e3, cpu.at(name) / audio_seconds);
  };
  std::printf("\nBest of the repetitions, 12 s of music-like audio:\n");
  figure("BM_ComputeSignature", "compute_signature");
  figure("BM_SignatureDataUri", "signature_data_uri");
  figure("BM_FftwFloor", "floor: 1500 FFTW real FFTs of 2048 floats");
  figure("BM_OwnFft", "the own FFT on the same 1500 frames");
  if (cpu.contains("BM_ComputeSignature") && cpu.contains("BM_FftwFloor")) {
    std::printf("compute_signature / floor, best of the repetitions: %.2f CPU, %.2f wall\n",
                cpu.at("BM_ComputeSignature") / cpu.at("BM_FftwFloor"),
                wall.at("BM_ComputeSignature") / wall.at("BM_FftwFloor"));
  }
  const PairedRatio paired = paired_ratio(40);
  std::printf(
      "compute_signature / floor, 40 turns of each, thread CPU time: best %.3f ms / best %.3f ms "
      "= %.2f, median of the pairs %.2f (target at most 2.0)\n",
      paired.best_signature * 1e3, paired.best_floor * 1e3,
      paired.best_signature / paired.best_floor, paired.median_ratio);
  const std::size_t peak = peak_heap_of_one_call();
  std::printf("peak heap of one compute_signature call: %zu bytes (%.3f MB; limit 2.5 MB)\n", peak,
              peak / 1e6);
  return 0;
}

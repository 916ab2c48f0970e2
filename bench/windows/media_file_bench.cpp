// From the choice of an audio file to the first request being ready: opening the file,
// its length, decoding the first part and computing its signature. Runs under Wine or on
// Windows; Google Benchmark has no Windows build here, so this times a few rounds itself.
//
// Usage: media_file_bench FILE... (each file is timed `kRounds` times; the median and the
// fastest round are printed)

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/media_file.h"
#include "fingerprint/algorithm.h"
#include "listening/file_recognition.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"

namespace {

using namespace sonarel;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

// One round: seconds until the first request's signature is ready, or a negative value.
double time_to_first_signature(const std::string& path, std::size_t& peaks) {
  const auto started = Clock::now();
  auto file = audio::MediaFile::open(path);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().c_str());
    return -1;
  }
  const listening::FileWindow first = listening::file_windows(file->duration_seconds(), file->can_seek()).front();
  auto samples = file->samples(first.start, first.length);
  if (!samples) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), samples.error().c_str());
    return -1;
  }
  const fingerprint::Signature signature = fingerprint::compute_signature(*samples);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  peaks = 0;
  for (const auto& [band, band_peaks] : signature.bands) peaks += band_peaks.size();
  return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  platform::ComApartment com(COINIT_MULTITHREADED);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = platform::to_utf8(argv[i]);
    std::vector<double> rounds;
    std::size_t peaks = 0;
    for (int round = 0; round < kRounds; ++round) {
      const double seconds = time_to_first_signature(path, peaks);
      if (seconds < 0) break;
      rounds.push_back(seconds);
    }
    if (rounds.size() != kRounds) {
      status = 1;
      continue;
    }
    std::ranges::sort(rounds);
    std::printf("%s: first request ready after %.3f s (median of %d), fastest %.3f s, %zu peaks\n", path.c_str(),
                rounds[kRounds / 2], kRounds, rounds.front(), peaks);
  }
  return status;
}

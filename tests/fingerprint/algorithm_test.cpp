#include "fingerprint/algorithm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "fingerprint/reference_signature.h"
#include "support/music_like_audio.h"

namespace sonarel::fingerprint {
namespace {

std::size_t peak_count(const Signature& s) {
  std::size_t count = 0;
  for (const auto& [band, peaks] : s.bands) count += peaks.size();
  return count;
}

TEST(ComputeSignature, AgreesWithTheLiteralImplementationOnMusicLikeAudio) {
  const std::vector<std::int16_t> audio = test_support::music_like_audio(4 * 16000, 1);
  const Signature fast = compute_signature(audio);
  const Signature slow = testing::reference_signature(audio);
  std::printf("fast %zu peaks, slow %zu peaks\n", peak_count(fast), peak_count(slow));
  EXPECT_EQ(fast, slow);
}

}  // namespace
}  // namespace sonarel::fingerprint

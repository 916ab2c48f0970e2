// Prints the spectral peaks of a raw 16 kHz mono s16le file, one "band frame fine_bin"
// line each: the reference that late_capture/analyse.py locates a request's peaks in.
//
// Usage: signature_peaks FILE.raw
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fingerprint/algorithm.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: signature_peaks FILE.raw\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.eof() && file.fail()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
  }
  const auto signature = sonarel::fingerprint::compute_signature(samples);
  for (const auto& [band, peaks] : signature.bands) {
    for (const auto& peak : peaks) {
      std::printf("%d %u %u\n", static_cast<int>(band), peak.frame, static_cast<unsigned>(peak.fine_bin));
    }
  }
  return 0;
}

/*
 * Serialises a signature into little-endian bytes: a 56-byte header, then one chunk per band.
 * encode_signature builds the chunks first because the header holds their size, and computes the
 * checksum last because it covers the finished bytes. signature_data_uri wraps the same bytes as
 * Base64 text. Broken input ends the process instead of returning an error.
 */
#include "fingerprint/signature_format.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "fingerprint/base64.h"

namespace sonarel::fingerprint {
namespace {

constexpr std::uint32_t kSignatureMagic = 0xCAFE2580u;
constexpr std::uint32_t kBlockMagic = 0x94119C00u;
constexpr std::uint32_t kFixedWord44 = 0x007C0000u;
constexpr std::uint32_t kFixedWord48 = 0x40000000u;
constexpr std::uint32_t kBandTag = 0x60030040u;
constexpr std::size_t kHeaderSize = 56;
constexpr std::size_t kCrcStart = 8;
constexpr std::uint8_t kEscapeMarker = 0xFF;
// 255 is the escape marker, so a one-byte step stops at 254.
constexpr std::uint32_t kLargestPlainStep = 254;
constexpr std::string_view kUriPrefix = "data:audio/vnd.shazam.sig;base64,";

// A broken contract of the caller: no signature can be made, so the process ends.
[[noreturn]] void contract_violation(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::optional<std::uint32_t> sample_rate_code(std::uint32_t rate) {
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 6> kCodes{
      {{8000, 1}, {11025, 2}, {16000, 3}, {32000, 4}, {44100, 5}, {48000, 6}}};
  for (const auto& [hz, code] : kCodes) {
    if (hz == rate) return code;
  }
  return std::nullopt;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void store_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Peak entries: [0xFF, frame u32 when the step is 255 or more, then step 0] step u8,
// magnitude u16, fine_bin u16; steps count from the previous peak's frame (0 for the first).
std::vector<std::uint8_t> peak_data(const std::vector<Peak>& peaks) {
  std::vector<std::uint8_t> data;
  data.reserve(5 * peaks.size());
  std::uint32_t previous = 0;
  for (const Peak& peak : peaks) {
    // The subtraction below is unsigned, so an earlier frame would wrap to a huge step. Equal
    // frames pass and give step 0.
    if (peak.frame < previous) contract_violation("the peaks of a band are in frame order");
    std::uint32_t step = peak.frame - previous;
    // Frames 10, 300 and 310 give step 10, then the marker with frame 300 and step 0 (290 exceeds
    // 254), then step 10.
    if (step > kLargestPlainStep) {
      data.push_back(kEscapeMarker);
      put_u32(data, peak.frame);
      step = 0;
    }
    data.push_back(static_cast<std::uint8_t>(step));
    put_u16(data, peak.magnitude);
    put_u16(data, peak.fine_bin);
    previous = peak.frame;
  }
  return data;
}

}  // namespace

std::vector<std::uint8_t> encode_signature(const Signature& signature) {
  // The map is ordered by band code already; chunks follow that order.
  std::vector<std::uint8_t> chunks;
  for (const auto& [band, peaks] : signature.bands) {
    const std::vector<std::uint8_t> data = peak_data(peaks);
    put_u32(chunks, kBandTag | static_cast<std::uint32_t>(band));
    // The size leaves out the padding: three peaks without escapes give 15 here but take 16 bytes,
    // so a reader has to round up to reach the next chunk.
    put_u32(chunks, static_cast<std::uint32_t>(data.size()));
    chunks.insert(chunks.end(), data.begin(), data.end());
    while (chunks.size() % 4 != 0) chunks.push_back(0);
  }

  const std::optional<std::uint32_t> code = sample_rate_code(signature.sample_rate);
  if (!code) {
    contract_violation("Invalid sample rate " + std::to_string(signature.sample_rate) +
                       " for a signature");
  }

  // With 16 bytes of chunks this is 24, while the whole output is 72 bytes.
  const auto contents_size = static_cast<std::uint32_t>(chunks.size() + 8);
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + chunks.size());
  put_u32(out, kSignatureMagic);
  put_u32(out, 0);  // checksum, filled in below
  put_u32(out, contents_size);
  put_u32(out, kBlockMagic);
  put_u32(out, 0);
  put_u32(out, 0);
  put_u32(out, 0);
  // The code fills the top five bits: 16000 Hz has code 3, which gives 0x18000000.
  put_u32(out, *code << 27);
  put_u32(out, 0);
  put_u32(out, 0);
  // Multiplying before dividing keeps the integer result exact: 11025 Hz adds 2646, where dividing
  // first would add 2640.
  put_u32(out, signature.sample_count + signature.sample_rate * 24u / 100u);
  put_u32(out, kFixedWord44);
  put_u32(out, kFixedWord48);
  put_u32(out, contents_size);
  out.insert(out.end(), chunks.begin(), chunks.end());

  // Runs once all other fields are in place. The checksum's own bytes, 4 to 7, lie before the
  // covered range, so storing it does not change the result.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + kCrcStart,
                          static_cast<uInt>(out.size() - kCrcStart));
  store_u32(out.data() + 4, static_cast<std::uint32_t>(crc));
  return out;
}

std::string signature_data_uri(const Signature& signature) {
  std::string uri(kUriPrefix);
  append_base64(encode_signature(signature), uri);
  return uri;
}

}  // namespace sonarel::fingerprint

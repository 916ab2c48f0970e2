#include "fingerprint/signature_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonarel::fingerprint {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string zeros(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " 00";
  return out;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

Signature empty_signature() {
  Signature s;
  s.sample_rate = 16000;
  s.sample_count = 0;
  return s;
}

Signature two_peak_signature() {
  Signature s;
  s.sample_count = 96000;
  s.bands[Band::LowMid] = {Peak{.frame = 3, .magnitude = 7000, .fine_bin = 5000},
                           Peak{.frame = 300, .magnitude = 6200, .fine_bin = 5100}};
  return s;
}

TEST(SignatureFormat, EncodesASignatureWithoutBandsAsTheBareHeader) {
  const std::vector<std::uint8_t> expected = from_hex(
      "80 25 fe ca aa 38 3f b9 08 00 00 00 00 9c 11 94" + zeros(15) + " 18" + zeros(8) +
      " 00 0f 00 00 00 00 7c 00 00 00 00 40 08 00 00 00");
  ASSERT_EQ(expected.size(), 56u);
  EXPECT_EQ(encode_signature(empty_signature()), expected);
  EXPECT_EQ(signature_data_uri(empty_signature()),
            "data:audio/vnd.shazam.sig;base64,gCX+yqo4P7kIAAAAAJwRlAAAAAAAAAAAAAAAAAAAABgAAAAAAAAAAAAPAAAAAHwAAAAAQAgAAAA=");
}

TEST(SignatureFormat, EncodesTwoPeaksOfOneBandWithAnEscape) {
  const std::vector<std::uint8_t> expected = from_hex(
      "80 25 fe ca b1 c0 f7 a1 20 00 00 00 00 9c 11 94" + zeros(12) + " 00 00 00 18" + zeros(8) +
      " 00 86 01 00 00 00 7c 00 00 00 00 40 20 00 00 00"
      " 41 00 03 60 0f 00 00 00"
      " 03 58 1b 88 13 ff 2c 01 00 00 00 38 18 ec 13 00");
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(encode_signature(two_peak_signature()), expected);
}

TEST(SignatureFormat, WritesTheRateCodeAndTheLengthForEverySupportedRate) {
  struct Case {
    std::uint32_t rate, field_28, added_at_40;
  };
  for (const Case c : {Case{8000, 0x08000000, 1920}, Case{11025, 0x10000000, 2646},
                       Case{16000, 0x18000000, 3840}, Case{32000, 0x20000000, 7680},
                       Case{44100, 0x28000000, 10584}, Case{48000, 0x30000000, 11520}}) {
    SCOPED_TRACE(c.rate);
    Signature s = empty_signature();
    s.sample_rate = c.rate;
    s.sample_count = 1000;
    const std::vector<std::uint8_t> bytes = encode_signature(s);
    EXPECT_EQ(u32_at(bytes, 28), c.field_28);
    EXPECT_EQ(u32_at(bytes, 40), 1000 + c.added_at_40);
  }
}

}  // namespace
}  // namespace sonarel::fingerprint

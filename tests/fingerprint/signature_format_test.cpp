/*
 * Pins the byte layout of an encoded signature: a 56-byte header, then for each band with peaks a
 * chunk of tag, length, peak data and padding. Whole encodings are compared with hex dumps, and
 * single fields are read back at fixed offsets. The checksum is compared with a CRC-32 computed
 * here, so the encoder is not checked against its own arithmetic. The death tests cover input that
 * must end the process.
 */
#include "fingerprint/signature_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fingerprint/base64.h"

namespace sonarel::fingerprint {
namespace {

constexpr std::size_t header_size = 56;
const std::string uri_prefix = "data:audio/vnd.shazam.sig;base64,";

// Spaces may stand anywhere, so dumps can be grouped freely. A leftover single digit at the end is
// dropped, which is why the long dumps also have their size asserted.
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

// Every byte brings its own leading space, so the result can be joined directly to a dump.
std::string zeros(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " 00";
  return out;
}

// Reads little-endian: aa 38 3f b9 gives 0xB93F38AA. Each byte is widened first, because a byte
// promoted to int could overflow at << 24. The caller must make sure that offset + 3 is inside the
// vector.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Bit-by-bit CRC-32 (reflected 0xEDB88320, initial and final complement), independent of zlib.
std::uint32_t bitwise_crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

Signature empty_signature() {
  Signature s;
  s.sample_rate = 16000;
  s.sample_count = 0;
  return s;
}

// Leaves sample_rate at its default; the expected dump carries the rate code of 16000. The step
// from frame 3 to 300 is 297, too large for one byte, so the second peak needs an escape.
Signature two_peak_signature() {
  Signature s;
  s.sample_count = 96000;
  s.bands[Band::LowMid] = {Peak{.frame = 3, .magnitude = 7000, .fine_bin = 5000},
                           Peak{.frame = 300, .magnitude = 6200, .fine_bin = 5100}};
  return s;
}

// The peak data of the only band of a signature: D bytes after the chunk's tag and length.
std::vector<std::uint8_t> only_band_data(const std::vector<std::uint8_t>& bytes) {
  // The length leaves out the padding, so the returned bytes are the peak data alone.
  const std::uint32_t d = u32_at(bytes, header_size + 4);
  return {bytes.begin() + header_size + 8, bytes.begin() + header_size + 8 + d};
}

TEST(SignatureFormat, EncodesASignatureWithoutBandsAsTheBareHeader) {
  const std::vector<std::uint8_t> expected = from_hex(
      "80 25 fe ca aa 38 3f b9 08 00 00 00 00 9c 11 94" + zeros(15) + " 18" + zeros(8) +
      " 00 0f 00 00 00 00 7c 00 00 00 00 40 08 00 00 00");
  ASSERT_EQ(expected.size(), 56u);
  EXPECT_EQ(encode_signature(empty_signature()), expected);
  EXPECT_EQ(u32_at(expected, 4), 0xB93F38AAu);
  EXPECT_EQ(signature_data_uri(empty_signature()),
            "data:audio/vnd.shazam.sig;base64,gCX+yqo4P7kIAAAAAJwRlAAAAAAAAAAAAAAAAAAAABgAAAAAAAAAAAAPAAAAAHwAAAAAQAgAAAA=");
}

TEST(SignatureFormat, EncodesTwoPeaksOfOneBandWithAnEscape) {
  // The data is 5 bytes for the first peak, 5 for the escape to frame 300 (2c 01 00 00) and 5 for
  // the second peak, whose step is then 0. These 15 bytes (0f) and one of padding make a chunk of
  // 24, and the size fields hold 24 + 8 = 32 (20).
  const std::vector<std::uint8_t> expected = from_hex(
      "80 25 fe ca b1 c0 f7 a1 20 00 00 00 00 9c 11 94" + zeros(12) + " 00 00 00 18" + zeros(8) +
      " 00 86 01 00 00 00 7c 00 00 00 00 40 20 00 00 00"
      " 41 00 03 60 0f 00 00 00"
      " 03 58 1b 88 13 ff 2c 01 00 00 00 38 18 ec 13 00");
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(encode_signature(two_peak_signature()), expected);
  EXPECT_EQ(u32_at(expected, 4), 0xA1F7C0B1u);
  EXPECT_EQ(signature_data_uri(two_peak_signature()),
            "data:audio/vnd.shazam.sig;base64,gCX+yrHA96EgAAAAAJwRlAAAAAAAAAAAAAAAAAAAABgAAAAAAAAAAACGAQAAAHwAAAAAQCAAAABBAANgDwAAAANYG4gT/ywBAAAAOBjsEwA=");
}

TEST(SignatureFormat, WritesTheRateCodeAndTheLengthForEverySupportedRate) {
  struct Case {
    // The numbers in the names are byte offsets in the header. The amount added to the sample
    // count is 0.24 seconds at the given rate: 16000 * 0.24 = 3840.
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

TEST(SignatureFormat, LengthFieldWrapsAroundInThirtyTwoBits) {
  Signature s = empty_signature();
  s.sample_count = 0xFFFFFFFFu;
  // 0xFFFFFFFF + 3840 is 2^32 + 3839, of which the low 32 bits remain.
  EXPECT_EQ(u32_at(encode_signature(s), 40), 3839u);
}

// Frame steps: plain bytes up to 254, an escape with the absolute frame from 255 on; the step
// always counts from the previous peak's actual frame.
TEST(SignatureFormat, WritesFrameStepsAndEscapes) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> frames;
    std::string peak_data;  // hex; every peak has magnitude 0x0201 and fine_bin 0x0403
  };
  // ff marks an escape, so a step of 255 cannot be a plain byte. From frame 10 to 265 the bytes
  // are ff, the frame 09 01 00 00, then a step of 0 before the magnitude. After the escape to 300,
  // frame 301 is again a plain step of 1.
  const std::vector<Case> cases = {
      {"first peak at frame 0", {0}, "00 01 02 03 04"},
      {"first peak at frame 254", {254}, "fe 01 02 03 04"},
      {"first peak at frame 255", {255}, "ff ff 00 00 00 00 01 02 03 04"},
      {"step 254", {10, 264}, "0a 01 02 03 04 fe 01 02 03 04"},
      {"step 255", {10, 265}, "0a 01 02 03 04 ff 09 01 00 00 00 01 02 03 04"},
      {"two peaks in one frame", {7, 7}, "07 01 02 03 04 00 01 02 03 04"},
      {"step after an escape", {300, 301},
       "ff 2c 01 00 00 00 01 02 03 04 01 01 02 03 04"},
      {"frame beyond 16 bits", {0x12345678}, "ff 78 56 34 12 00 01 02 03 04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Signature s = empty_signature();
    for (const std::uint32_t frame : c.frames) {
      s.bands[Band::High].push_back(Peak{.frame = frame, .magnitude = 0x0201, .fine_bin = 0x0403});
    }
    const std::vector<std::uint8_t> bytes = encode_signature(s);
    // The low digit of the tag tells the band: 0 for Low up to 3 for High.
    EXPECT_EQ(u32_at(bytes, header_size), 0x60030043u);
    EXPECT_EQ(only_band_data(bytes), from_hex(c.peak_data));
  }
}

TEST(SignatureFormat, PadsEachChunkToFourBytesWithoutCountingThePadding) {
  struct Case {
    std::size_t peaks, data_bytes, padding;
  };
  // One to four peaks of 5 bytes run through every possible padding. For two peaks, 10 bytes and 2
  // of padding make a chunk of 20 and size fields of 28.
  for (const Case c : {Case{1, 5, 3}, Case{2, 10, 2}, Case{3, 15, 1}, Case{4, 20, 0}}) {
    SCOPED_TRACE(c.peaks);
    Signature s = empty_signature();
    for (std::size_t i = 0; i < c.peaks; ++i) {
      s.bands[Band::Low].push_back(Peak{.frame = static_cast<std::uint32_t>(i), .magnitude = 0xAAAA,
                                        .fine_bin = 0xBBBB});
    }
    const std::vector<std::uint8_t> bytes = encode_signature(s);
    const std::size_t chunk = 8 + c.data_bytes + c.padding;
    ASSERT_EQ(bytes.size(), header_size + chunk);
    EXPECT_EQ(u32_at(bytes, header_size + 4), c.data_bytes);
    // The header holds the same size twice, at offsets 8 and 52; both count the padding, unlike
    // the chunk's own length.
    EXPECT_EQ(u32_at(bytes, 8), chunk + 8);
    EXPECT_EQ(u32_at(bytes, 52), chunk + 8);
    for (std::size_t i = bytes.size() - c.padding; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_NE(bytes[bytes.size() - c.padding - 1], 0);  // the last fine_bin byte, 0xBB
  }
}

TEST(SignatureFormat, WritesBandsInCodeOrderWithoutGaps) {
  Signature s = empty_signature();
  // Inserted in reverse order; LowMid stays absent.
  s.bands[Band::High] = {Peak{.frame = 3, .magnitude = 3, .fine_bin = 3}};
  s.bands[Band::HighMid] = {Peak{.frame = 2, .magnitude = 2, .fine_bin = 2}};
  s.bands[Band::Low] = {Peak{.frame = 1, .magnitude = 1, .fine_bin = 1}};
  const std::vector<std::uint8_t> bytes = encode_signature(s);
  // Each chunk is 8 bytes of tag and length, 5 of data and 3 of padding.
  ASSERT_EQ(bytes.size(), header_size + 3 * 16);
  EXPECT_EQ(u32_at(bytes, 8), 3u * 16 + 8);
  // 0x60030041 is left out: a band without peaks gets no chunk, not an empty one.
  const std::uint32_t tags[] = {0x60030040u, 0x60030042u, 0x60030043u};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t chunk = header_size + 16 * i;
    EXPECT_EQ(u32_at(bytes, chunk), tags[i]);
    EXPECT_EQ(u32_at(bytes, chunk + 4), 5u);
    EXPECT_EQ(bytes[chunk + 8], i + 1);  // the step of the band's only peak
  }
}

TEST(SignatureFormat, ChecksumCoversEverythingFromTheSizeFieldOn) {
  // The well-known check value of CRC-32 proves the helper before it is used to judge the encoder.
  EXPECT_EQ(bitwise_crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
  Signature s = two_peak_signature();
  s.bands[Band::Low] = {Peak{.frame = 1000, .magnitude = 1, .fine_bin = 2}};
  const std::vector<std::uint8_t> bytes = encode_signature(s);
  EXPECT_EQ(u32_at(bytes, 4), bitwise_crc32(bytes.data() + 8, bytes.size() - 8));

  // A change in the last byte of the peak data changes the checksum.
  Signature changed = s;
  // LowMid is written after Low, so its last peak ends the data. fine_bin is little-endian, so
  // 0x0100 changes only its second byte: 5100 (0x13EC) becomes 0x12EC.
  changed.bands[Band::LowMid].back().fine_bin ^= 0x0100;
  const std::vector<std::uint8_t> changed_bytes = encode_signature(changed);
  EXPECT_NE(u32_at(changed_bytes, 4), u32_at(bytes, 4));
  EXPECT_EQ(u32_at(changed_bytes, 4), bitwise_crc32(changed_bytes.data() + 8, changed_bytes.size() - 8));
}

TEST(SignatureFormat, DataUriIsThePrefixAndThePaddedBase64OfTheBytes) {
  // 0, 1 and 2 peaks encode to 56, 72 and 76 bytes, which leave remainders 2, 0 and 1 on division
  // by 3, so every form of base64 padding occurs.
  for (std::size_t peaks = 0; peaks < 6; ++peaks) {
    SCOPED_TRACE(peaks);
    Signature s = empty_signature();
    for (std::size_t i = 0; i < peaks; ++i) {
      s.bands[Band::HighMid].push_back(
          Peak{.frame = static_cast<std::uint32_t>(100 * i), .magnitude = 9, .fine_bin = 9});
    }
    const std::vector<std::uint8_t> bytes = encode_signature(s);
    const std::string uri = signature_data_uri(s);
    // The prefix has 33 characters, and each started group of 3 bytes adds 4: 56 bytes give 33 + 4
    // * 19 = 109.
    EXPECT_EQ(uri.size(), 33 + 4 * ((bytes.size() + 2) / 3));
    std::string expected = uri_prefix;
    append_base64(bytes, expected);
    EXPECT_EQ(uri, expected);
  }
}

TEST(Base64, EncodesTheStandardTestVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    // append_base64 adds to what the string holds, so each vector needs a fresh one.
    std::string out;
    append_base64({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}, out);
    EXPECT_EQ(out, encoded) << plain;
  }
  // Every alphabet character, including the two beyond letters and digits.
  const std::vector<std::uint8_t> all = from_hex("00 10 83 10 51 87 20 92 8b 30 d3 8f 41 14 93 51 55 97 61 96 9b 71 d7 9f 82 18 a3 92 59 a7 a2 9a ab b2 db af c3 1c b3 d3 5d b7 e3 9e bb f3 df bf");
  std::string out;
  append_base64(all, out);
  // The 48 bytes are the 6-bit values 0 to 63 in order: 00 10 83 splits into 0, 1, 2, 3 and gives
  // ABCD.
  EXPECT_EQ(out, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// Broken contracts end the process with their message.
TEST(SignatureFormatDeathTest, UnsupportedSampleRateEndsTheProcess) {
  Signature s = empty_signature();
  s.sample_rate = 22050;
  // Each EXPECT_DEATH runs its statement in a child process, so the test goes on and can use s
  // again.
  EXPECT_DEATH(encode_signature(s), "Invalid sample rate 22050 for a signature");
  EXPECT_DEATH(signature_data_uri(s), "Invalid sample rate 22050 for a signature");
}

TEST(SignatureFormatDeathTest, PeaksOutOfFrameOrderEndTheProcess) {
  Signature s = empty_signature();
  // Only a step backwards breaks the order; two peaks in the same frame are valid, as the case
  // with frames 7 and 7 shows.
  s.bands[Band::Low] = {Peak{.frame = 5}, Peak{.frame = 4}};
  EXPECT_DEATH(encode_signature(s), "the peaks of a band are in frame order");
}

TEST(SignatureFormatDeathTest, FrameOrderIsReportedBeforeTheRate) {
  Signature s = empty_signature();
  // Both the rate and the frame order are invalid here, so the message shows which check comes
  // first.
  s.sample_rate = 0;
  s.bands[Band::High] = {Peak{.frame = 500}, Peak{.frame = 499}};
  EXPECT_DEATH(encode_signature(s), "the peaks of a band are in frame order");
}

}  // namespace
}  // namespace sonarel::fingerprint

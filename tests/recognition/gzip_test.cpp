#include "recognition/gzip.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace sonarel::recognition {
namespace {

std::string gzip(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(Gunzip, RoundTripsSmallAndLargeTexts) {
  std::string large;
  for (int i = 0; i < 200000; ++i) large += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& text : {std::string("{\"track\": {}}"), std::string(), large}) {
    EXPECT_EQ(gunzip(gzip(text)), text);
  }
}

TEST(Gunzip, JoinsConcatenatedMembers) {
  EXPECT_EQ(gunzip(gzip("{\"a\": ") + gzip("1}")), "{\"a\": 1}");
}

TEST(Gunzip, RefusesDamagedOrShortStreams) {
  const std::string whole = gzip("{\"track\": {\"title\": \"a song of some length\"}}");
  EXPECT_EQ(gunzip(""), std::nullopt);
  EXPECT_EQ(gunzip("{}"), std::nullopt);
  EXPECT_EQ(gunzip(whole.substr(0, whole.size() - 4)), std::nullopt);
  EXPECT_EQ(gunzip(whole.substr(0, whole.size() / 2)), std::nullopt);
  std::string damaged = whole;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_EQ(gunzip(damaged), std::nullopt);
  EXPECT_EQ(gunzip(whole + "junk"), std::nullopt);
}

TEST(Gunzip, StopsAtTheOutputLimit) {
  const std::string text(100000, ' ');
  const std::string compressed = gzip(text);
  EXPECT_EQ(gunzip(compressed, text.size()), text);
  EXPECT_EQ(gunzip(compressed, text.size() - 1), std::nullopt);
  EXPECT_EQ(gunzip(compressed + gzip("x"), text.size()), std::nullopt);  // a later member passes it
  EXPECT_EQ(gunzip(gzip(""), 0), "");
  // A few kilobytes that would inflate to 16 MiB stop at the default limit.
  EXPECT_EQ(gunzip(gzip(std::string(std::size_t{16} << 20, ' '))), std::nullopt);
}

}  // namespace
}  // namespace sonarel::recognition

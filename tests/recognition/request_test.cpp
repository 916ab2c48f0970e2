#include "recognition/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "fingerprint/algorithm.h"
#include "fingerprint/signature_format.h"
#include "recognition/recognize_with.h"
#include "recognition/service.h"
#include "fakes.h"

namespace sonarel::recognition {
namespace {

using namespace std::chrono_literals;
using testing::CountingRandom;
using testing::FakeClient;
using testing::FixedClock;

constexpr std::chrono::system_clock::time_point at_ms(std::int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::milliseconds(ms)));
}

std::string expected_body(std::uint32_t length_ms, const std::string& uri, std::uint64_t timestamp) {
  return "{\n"
         "  \"context\": {},\n"
         "  \"geolocation\": {},\n"
         "  \"signature\": {\n"
         "    \"samplems\": " + std::to_string(length_ms) + ",\n"
         "    \"uri\": \"" + uri + "\"\n"
         "  },\n"
         "  \"timestamp\": " + std::to_string(timestamp) + ",\n"
         "  \"timezone\": \"Europe/Paris\"\n"
         "}";
}

TEST(RequestBody, IsTheTenLinePrettyLayoutByteForByte) {
  EXPECT_EQ(request_body(12000, "data:audio/vnd.shazam.sig;base64,gCUWJA==", 1700000000123),
            "{\n"
            "  \"context\": {},\n"
            "  \"geolocation\": {},\n"
            "  \"signature\": {\n"
            "    \"samplems\": 12000,\n"
            "    \"uri\": \"data:audio/vnd.shazam.sig;base64,gCUWJA==\"\n"
            "  },\n"
            "  \"timestamp\": 1700000000123,\n"
            "  \"timezone\": \"Europe/Paris\"\n"
            "}");
}

TEST(RequestBody, WritesTheExtremesOfItsIntegers) {
  const std::string body = request_body(4294967295u, "u", 18446744073709551615ull);
  EXPECT_THAT(body, ::testing::HasSubstr("\"samplems\": 4294967295,\n"));
  EXPECT_THAT(body, ::testing::HasSubstr("\"timestamp\": 18446744073709551615,\n"));
}

TEST(RequestBody, EscapesStringsAsJson) {
  const std::string body = request_body(0, "a\"b\\c\x01\x1f\n\xc3\xa9", 0);
  EXPECT_THAT(body, ::testing::HasSubstr("\"uri\": \"a\\\"b\\\\c\\u0001\\u001f\\n\xc3\xa9\"\n"));
}

TEST(Samplems, SingleFloatDivisionThenTruncation) {
  struct Case {
    std::uint32_t sample_count;
    std::uint32_t sample_rate;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {0, 16000, 0},
      {100000, 16000, 6250},
      {192000, 16000, 12000},
      {1, 16000, 0},                              // 0.0625 truncates
      {16015, 16000, 1000},                        // 1000.9375 truncates
      {0xFFFFFFFFu, 1, 4294967295u},               // saturates
      {0, 0, 0},                                   // NaN gives 0
      {5, 0, 4294967295u},                         // infinity saturates
  };
  for (const Case& c : cases) {
    fingerprint::Signature signature;
    signature.sample_count = c.sample_count;
    signature.sample_rate = c.sample_rate;
    EXPECT_EQ(samplems(signature), c.expected) << c.sample_count << " / " << c.sample_rate;
  }
}

TEST(Timestamp, WholeMillisecondsSince1970AndZeroBefore) {
  using std::chrono::system_clock;
  EXPECT_EQ(epoch_milliseconds(system_clock::time_point{}), 0u);
  EXPECT_EQ(epoch_milliseconds(at_ms(1700000000123)), 1700000000123u);
  EXPECT_EQ(epoch_milliseconds(at_ms(1700000000123) + std::chrono::microseconds(999)), 1700000000123u);
  EXPECT_EQ(epoch_milliseconds(at_ms(-1)), 0u);
  EXPECT_EQ(epoch_milliseconds(at_ms(-86400000LL * 365)), 0u);
}

TEST(Uuid, SetsVersionAndVariantAndWritesUpperCase) {
  std::array<std::uint8_t, 16> all_ones;
  all_ones.fill(0xFF);
  EXPECT_EQ(uuid_v4_text(all_ones), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  EXPECT_EQ(uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid_v4_text({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}),
            "01234567-89AB-4DEF-BEDC-BA9876543210");
}

TEST(RequestUrl, FixedPathAndQueryAroundTheIdentifiers) {
  EXPECT_EQ(request_url("example.test", "AAAA", "BBBB"),
            "https://example.test/discovery/v5/en-US/GB/iphone/-/tag/AAAA/BBBB"
            "?sync=true&webv3=true&sampling=true&connected=&shazamapiversion=v3&sharehub=true"
            "&hubv5minorversion=v5.1&hidelb=true&video=v3");
}

class Attempt : public ::testing::Test {
 protected:
  FakeClient client{HttpsResponse{200, "{}"}};
  CountingRandom random;
};

TEST_F(Attempt, SendsTheBodyOfTheSamplesAndTheClock) {
  const std::vector<std::int16_t> samples(100000, 0);
  const FixedClock clock(at_ms(1765000000042));
  EXPECT_EQ(recognize_with(samples, client, clock, random, 15s), RecognitionOutcome(NoMatch{}));

  ASSERT_EQ(client.requests.size(), 1u);
  const std::string uri = fingerprint::signature_data_uri(fingerprint::compute_signature(samples));
  EXPECT_EQ(client.requests[0].body, expected_body(6250, uri, 1765000000042));
  EXPECT_EQ(client.requests[0].content_type, "application/json; charset=utf-8");
  EXPECT_EQ(client.deadlines[0], 15s);
}

TEST_F(Attempt, SamplemsFollowsTheNumberOfSamples) {
  const FixedClock clock(at_ms(1));
  for (const auto& [count, expected] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "0"}, {100000, "6250"}, {192000, "12000"}}) {
    const std::vector<std::int16_t> samples(count, 0);
    recognize_with(samples, client, clock, random, 15s);
    EXPECT_THAT(client.requests.back().body, ::testing::HasSubstr("\"samplems\": " + expected + ",\n")) << count;
  }
}

TEST_F(Attempt, AClockBefore1970SendsTimestampZero) {
  const FixedClock clock(at_ms(-5000));
  recognize_with(std::vector<std::int16_t>(16000, 0), client, clock, random, 15s);
  EXPECT_THAT(client.requests.back().body, ::testing::HasSubstr("\"timestamp\": 0,\n"));
}

TEST_F(Attempt, UrlCarriesTwoFreshDistinctUpperCaseIdentifiers) {
  const FixedClock clock(at_ms(1));
  recognize_with({}, client, clock, random, 15s);
  recognize_with({}, client, clock, random, 15s);

  const std::regex pattern(
      "https://" + std::string(kServiceHost) +
      "/discovery/v5/en-US/GB/iphone/-/tag/"
      "([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})/"
      "([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})"
      "\\?sync=true&webv3=true&sampling=true&connected=&shazamapiversion=v3&sharehub=true"
      "&hubv5minorversion=v5\\.1&hidelb=true&video=v3");
  std::vector<std::string> identifiers;
  for (const HttpsRequest& request : client.requests) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(request.url, match, pattern)) << request.url;
    identifiers.push_back(match[1]);
    identifiers.push_back(match[2]);
  }
  std::sort(identifiers.begin(), identifiers.end());
  EXPECT_EQ(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
}

TEST_F(Attempt, AFoundSongIsStampedWithTheLocalTime) {
  FakeClient answering(HttpsResponse{200, R"({"track": {"title": "T", "subtitle": "A"}})"});
  const FixedClock clock(at_ms(1));
  const RecognitionOutcome outcome = recognize_with({}, answering, clock, random, 15s);
  ASSERT_TRUE(std::holds_alternative<Found>(outcome));
  const history::Track& track = std::get<Found>(outcome).track;
  EXPECT_EQ(track.title, "T");
  EXPECT_EQ(track.artist, "A");
  EXPECT_TRUE(std::regex_match(track.recognized_at, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << track.recognized_at;
}

TEST_F(Attempt, SendsTheFiveHeadersInOrder) {
  const FixedClock clock(at_ms(1));
  recognize_with({}, client, clock, random, 15s);
  using Header = std::pair<std::string, std::string>;
  EXPECT_THAT(client.requests.back().headers,
              ::testing::ElementsAre(Header{"X-Shazam-Platform", "IPHONE"}, Header{"X-Shazam-AppVersion", "14.1.0"},
                                     Header{"Accept", "*/*"}, Header{"Accept-Language", "en-US"},
                                     Header{"User-Agent",
                                            "Dalvik/2.1.0 (Linux; U; Android 5.0.2; VS980 4G Build/LRX22G)"}));
}

}  // namespace
}  // namespace sonarel::recognition

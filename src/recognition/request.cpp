/*
 * Turns audio samples into a complete HTTPS request. The samples are fingerprinted first, and the
 * signature's URI and length go into a JSON body with the time, while two fresh UUIDs go into the
 * URL path. Clock and random source are passed in, so fixed ones make the result repeatable.
 */
#include "recognition/request.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "fingerprint/algorithm.h"
#include "fingerprint/signature_format.h"
#include "recognition/service.h"

namespace sonarel::recognition {

namespace {

// Converting an out-of-range float to an integer is undefined in C++, so both ends are cut off
// before the cast.
std::uint32_t saturate_to_u32(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  // 2^32 is exact as a float, whereas the largest 32-bit value would round up to it.
  if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t samplems(const fingerprint::Signature& signature) {
  // 48000 samples at a rate of 16000 give 3.0 seconds, hence 3000; a fraction of a millisecond is
  // dropped.
  const float seconds = static_cast<float>(signature.sample_count) / static_cast<float>(signature.sample_rate);
  const float milliseconds = seconds * 1000.0f;
  return saturate_to_u32(milliseconds);
}

std::uint64_t epoch_milliseconds(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // A negative count would turn into a huge number in the unsigned cast below.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string request_body(std::uint32_t samplems, std::string_view signature_uri, std::uint64_t timestamp) {
  // nlohmann's default object keeps keys in ascending byte order, the order the service expects.
  nlohmann::json body = {
      {"context", nlohmann::json::object()},
      {"geolocation", nlohmann::json::object()},
      {"signature", {{"samplems", samplems}, {"uri", signature_uri}}},
      {"timestamp", timestamp},
      {"timezone", "Europe/Paris"},
  };
  // With the replace handler, invalid UTF-8 becomes U+FFFD instead of making dump throw.
  return body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
  // Keeps the low four bits: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits, so 0xFF becomes 0xBF and this group starts with 8, 9, A or B.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give the 8-4-4-4-12 grouping, 32 digits and 4 hyphens in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string new_uuid_v4(RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  return uuid_v4_text(bytes);
}

// The parts are inserted without escaping, so they must already be fit for a URL; UUID text is.
std::string request_url(std::string_view host, std::string_view first_id, std::string_view second_id) {
  std::string url = "https://";
  url += host;
  url += "/discovery/v5/en-US/GB/iphone/-/tag/";
  url += first_id;
  url += '/';
  url += second_id;
  url +=
      "?sync=true&webv3=true&sampling=true&connected=&shazamapiversion=v3&sharehub=true"
      "&hubv5minorversion=v5.1&hidelb=true&video=v3";
  return url;
}

std::vector<std::pair<std::string, std::string>> request_headers() {
  return {
      {"X-Shazam-Platform", "IPHONE"},
      {"X-Shazam-AppVersion", "14.1.0"},
      {"Accept", "*/*"},
      {"Accept-Language", "en-US"},
      {"User-Agent", "Dalvik/2.1.0 (Linux; U; Android 5.0.2; VS980 4G Build/LRX22G)"},
  };
}

HttpsRequest build_request(std::span<const std::int16_t> samples, const Clock& clock, RandomSource& random) {
  std::uint32_t length_ms = 0;
  std::string uri;
  {
    // The inner block frees the signature once its URI and length are taken.
    const fingerprint::Signature signature = fingerprint::compute_signature(samples);
    uri = fingerprint::signature_data_uri(signature);
    length_ms = samplems(signature);
  }
  // Read after fingerprinting, so the stamp lies close to the sending.
  const std::uint64_t timestamp = epoch_milliseconds(clock.now());
  // Two separate draws of 16 bytes, the first for the earlier path segment.
  const std::string first_id = new_uuid_v4(random);
  const std::string second_id = new_uuid_v4(random);

  HttpsRequest request;
  request.url = request_url(kServiceHost, first_id, second_id);
  request.headers = request_headers();
  request.content_type = std::string(kRequestContentType);
  request.body = request_body(length_ms, uri, timestamp);
  return request;
}

}  // namespace sonarel::recognition

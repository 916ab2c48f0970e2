#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonarel::recognition {

struct HttpsRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string content_type;
  std::string body;
};

// The longest answer body that is read; a longer one is unreadable. A real answer is a
// few kilobytes, so this only bounds the memory a broken or hostile peer can take.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{8} << 20;

struct HttpsResponse {
  int status = 0;
  std::string body;  // not read for statuses 400 to 599
  std::optional<std::string> retry_after = std::nullopt;  // the Retry-After header, when the answer has one
};

enum class TransportFailure {
  unreachable,      // nothing usable came back: no status was accepted
  unreadable_body,  // a status was accepted but the body did not arrive whole, or is too long
  no_thread,        // the request was never sent: the system gave no thread to send it on
};

// One POST, bounded as a whole by `deadline` (from the call to the last byte of the body).
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  virtual std::expected<HttpsResponse, TransportFailure> post(const HttpsRequest& request,
                                                              std::chrono::milliseconds deadline) = 0;
};

}  // namespace sonarel::recognition

#pragma once

#include "platform/windows/detached_thread.h"
#include "recognition/https_client.h"

namespace sonarel::recognition {

// The HTTPS client on WinHTTP. Each call makes its own session, connection and request and
// drops them at the end; the server certificate is checked by Windows against its root store.
// Proxy from the first set of HTTPS_PROXY, ALL_PROXY and HTTP_PROXY, and NO_PROXY, else the
// user's Windows proxy setting; redirects (at most 10); gzip answers are inflated. The
// deadline bounds the whole call. The exchange runs on a thread from `start_thread`;
// without one the call fails at once as no_thread.
class WinHttpClient final : public HttpsClient {
 public:
  explicit WinHttpClient(platform::ThreadStart start_thread = platform::start_detached_thread);

  std::expected<HttpsResponse, TransportFailure> post(const HttpsRequest& request,
                                                      std::chrono::milliseconds deadline) override;

 private:
  platform::ThreadStart start_thread_;
};

}  // namespace sonarel::recognition

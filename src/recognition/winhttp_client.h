#pragma once

#include "recognition/https_client.h"

namespace sonarel::recognition {

// The HTTPS client on WinHTTP. Each call makes its own session, connection and request and
// drops them at the end; the server certificate is checked by Windows against its root store.
// Proxy from the first set of HTTPS_PROXY, ALL_PROXY and HTTP_PROXY, and NO_PROXY, else the
// user's Windows proxy setting; redirects (at most 10); gzip answers are inflated. The
// deadline bounds the whole call.
class WinHttpClient final : public HttpsClient {
 public:
  std::expected<HttpsResponse, TransportFailure> post(const HttpsRequest& request,
                                                      std::chrono::milliseconds deadline) override;
};

}  // namespace sonarel::recognition

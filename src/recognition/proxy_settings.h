#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sonarel::recognition {

// An HTTP proxy named by the environment. The credentials are never shown anywhere.
struct ProxyServer {
  std::string host;  // an IPv6 address keeps its brackets
  std::uint16_t port = 0;
  std::string username;
  std::string password;

  friend bool operator==(const ProxyServer&, const ProxyServer&) = default;
};

// A proxy value that cannot be used: another scheme than http, or unparsable.
struct UnusableProxy {
  friend bool operator==(const UnusableProxy&, const UnusableProxy&) = default;
};

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// "http://host:port" or "host:port" (user:password@ allowed, a trailing "/" ignored;
// without a port, 1080).
std::expected<ProxyServer, UnusableProxy> parse_proxy(std::string_view value);

// True when the comma-separated NO_PROXY list names `host`: the host itself, a domain
// suffix with or without a leading dot, or "*".
bool bypasses_proxy(std::string_view no_proxy, std::string_view host);

// Where a request goes. The variables come first; Windows' own proxy setting is the last
// fallback, used only when no proxy variable is set.
struct DirectConnection {
  friend bool operator==(const DirectConnection&, const DirectConnection&) = default;
};
struct SystemProxySetting {
  friend bool operator==(const SystemProxySetting&, const SystemProxySetting&) = default;
};
using ProxyRoute = std::variant<DirectConnection, ProxyServer, SystemProxySetting>;

// The route for a request to `host`: the first of HTTPS_PROXY, ALL_PROXY, HTTP_PROXY (each
// also in lower case) that is set and not empty; with none of them set, the system's
// setting. A host that NO_PROXY names always goes direct. A variable that is set but
// unusable is a failure, never a quiet direct connection.
std::expected<ProxyRoute, UnusableProxy> choose_proxy(std::string_view host, const EnvironmentLookup& environment);

}  // namespace sonarel::recognition

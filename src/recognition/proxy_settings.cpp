#include "recognition/proxy_settings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sonarel::recognition {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool is_host_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool is_ipv6_char(char c) { return hex_value(c) >= 0 || c == ':' || c == '.'; }

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::expected<ProxyServer, UnusableProxy> parse_proxy(std::string_view value) {
  std::string_view rest = trim(value);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (lower(rest.substr(0, scheme_end)) != "http") return std::unexpected(UnusableProxy{});
    rest.remove_prefix(scheme_end + 3);
  }
  // Only an empty path is meaningful for a proxy; "host:port/" is common and harmless.
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (rest.substr(slash) != "/") return std::unexpected(UnusableProxy{});
    rest = rest.substr(0, slash);
  }

  ProxyServer proxy;
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    const auto colon = userinfo.find(':');
    auto username = percent_decode(userinfo.substr(0, colon));
    auto password = percent_decode(colon == std::string_view::npos ? std::string_view{} : userinfo.substr(colon + 1));
    if (!username || !password || username->empty()) return std::unexpected(UnusableProxy{});
    proxy.username = std::move(*username);
    proxy.password = std::move(*password);
  }

  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::unexpected(UnusableProxy{});
    host = rest.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), is_ipv6_char)) {
      return std::unexpected(UnusableProxy{});
    }
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::unexpected(UnusableProxy{});
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    const auto colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = rest.substr(colon + 1);
      has_port = true;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_name_char)) {
      return std::unexpected(UnusableProxy{});
    }
  }
  proxy.host = std::string(host);
  if (has_port) {
    const auto port = parse_port(port_text);
    if (!port) return std::unexpected(UnusableProxy{});
    proxy.port = *port;
  } else {
    proxy.port = 1080;  // the customary default of these variables
  }
  return proxy;
}

bool bypasses_proxy(std::string_view no_proxy, std::string_view host) {
  const std::string wanted = lower(host);
  while (!no_proxy.empty()) {
    const auto comma = no_proxy.find(',');
    std::string entry = lower(trim(no_proxy.substr(0, comma)));
    no_proxy = comma == std::string_view::npos ? std::string_view{} : no_proxy.substr(comma + 1);

    if (entry == "*") return true;
    if (entry.starts_with("*.")) entry.erase(0, 1);
    if (entry.starts_with('.')) entry.erase(0, 1);
    if (entry.empty()) continue;
    if (wanted == entry) return true;
    if (wanted.size() > entry.size() && wanted.ends_with(entry) && wanted[wanted.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::expected<std::optional<ProxyServer>, UnusableProxy> choose_proxy(std::string_view host,
                                                                      const EnvironmentLookup& environment) {
  const auto read = [&](std::string_view name) -> std::string {
    if (auto value = environment(name); value && !value->empty()) return *value;
    if (auto value = environment(lower(name)); value && !value->empty()) return *value;
    return {};
  };

  std::string value;
  for (const std::string_view name : std::array<std::string_view, 3>{"ALL_PROXY", "HTTPS_PROXY", "HTTP_PROXY"}) {
    value = read(name);
    if (!value.empty()) break;
  }
  if (value.empty()) return std::optional<ProxyServer>{};
  if (bypasses_proxy(read("NO_PROXY"), host)) return std::optional<ProxyServer>{};

  auto proxy = parse_proxy(value);
  if (!proxy) return std::unexpected(proxy.error());
  return std::optional<ProxyServer>{std::move(*proxy)};
}

}  // namespace sonarel::recognition

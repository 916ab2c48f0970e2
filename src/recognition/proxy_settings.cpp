#include "recognition/proxy_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace sonarel::recognition {

namespace {

using platform::ascii_lower;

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits `text` at every `separator`; empty parts are kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Four decimal numbers of 0 to 255 without leading zeros, separated by dots.
bool is_ipv4_address(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return false;
  return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit)) return false;
    if (part.size() > 1 && part.front() == '0') return false;
    return std::stoi(std::string(part)) <= 255;
  });
}

// An IPv6 address in its text form: eight groups of one to four hex digits, or fewer
// around one "::", the last two groups optionally written as an IPv4 address.
bool is_ipv6_address(std::string_view text) {
  const auto gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  const auto groups_of = [](std::string_view part, bool may_end_in_ipv4) -> std::optional<int> {
    if (part.empty()) return 0;
    const auto groups = split(part, ':');
    int count = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::string_view group = groups[i];
      if (may_end_in_ipv4 && i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
        if (!is_ipv4_address(group)) return std::nullopt;
        count += 2;
      } else {
        if (group.empty() || group.size() > 4) return std::nullopt;
        if (!std::all_of(group.begin(), group.end(), [](char c) { return hex_value(c) >= 0; })) return std::nullopt;
        ++count;
      }
    }
    return count;
  };
  if (gap == std::string_view::npos) return groups_of(text, true) == 8;
  const auto before = groups_of(text.substr(0, gap), false);
  const auto after = groups_of(text.substr(gap + 2), true);
  return before && after && *before + *after <= 7;
}

// A host name: dot-separated labels of letters, digits, '-' and '_', none empty or longer
// than 63, none beginning or ending with '-'; one final dot is allowed. A name made of
// numbers only must be an IPv4 address.
bool is_host_name_or_ipv4(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  const auto labels = split(text, '.');
  const bool numeric = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
    return !label.empty() && std::all_of(label.begin(), label.end(), is_digit);
  });
  if (numeric) return is_ipv4_address(text);
  return std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
    });
  });
}

// A NUL would cut the text short on its way to WinHTTP, and CR or LF could end a header:
// credentials holding one are not used at all.
bool is_usable_credential(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::expected<ProxyServer, UnusableProxy> parse_proxy(std::string_view value) {
  std::string_view rest = platform::trim_ascii_space(value);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (ascii_lower(rest.substr(0, scheme_end)) != "http") return std::unexpected(UnusableProxy{});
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
    if (!username || !password || username->empty() || !is_usable_credential(*username) ||
        !is_usable_credential(*password)) {
      return std::unexpected(UnusableProxy{});
    }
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
    if (!is_ipv6_address(host.substr(1, host.size() - 2))) return std::unexpected(UnusableProxy{});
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
    if (!is_host_name_or_ipv4(host)) return std::unexpected(UnusableProxy{});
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
  const std::string wanted = ascii_lower(host);
  while (!no_proxy.empty()) {
    const auto comma = no_proxy.find(',');
    std::string entry = ascii_lower(platform::trim_ascii_space(no_proxy.substr(0, comma)));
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

std::expected<ProxyRoute, UnusableProxy> choose_proxy(std::string_view host, const EnvironmentLookup& environment) {
  const auto read = [&](std::string_view name) -> std::string {
    if (auto value = environment(name); value && !value->empty()) return *value;
    if (auto value = environment(ascii_lower(name)); value && !value->empty()) return *value;
    return {};
  };

  if (bypasses_proxy(read("NO_PROXY"), host)) return DirectConnection{};
  // The request's own scheme first, as curl does: ALL_PROXY serves only when HTTPS_PROXY is
  // not set, so a SOCKS ALL_PROXY beside an http HTTPS_PROXY does not stop every request.
  std::string value;
  for (const std::string_view name : std::array<std::string_view, 3>{"HTTPS_PROXY", "ALL_PROXY", "HTTP_PROXY"}) {
    value = read(name);
    if (!value.empty()) break;
  }
  if (value.empty()) return SystemProxySetting{};

  auto proxy = parse_proxy(value);
  if (!proxy) return std::unexpected(proxy.error());
  return std::move(*proxy);
}

}  // namespace sonarel::recognition

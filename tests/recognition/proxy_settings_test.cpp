#include "recognition/proxy_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sonarel::recognition {
namespace {

TEST(ParseProxy, AcceptedForms) {
  struct Case {
    const char* value;
    ProxyServer expected;
  };
  const std::vector<Case> cases = {
      {"http://proxy.example:3128", {"proxy.example", 3128, "", ""}},
      {"HTTP://proxy.example:3128/", {"proxy.example", 3128, "", ""}},
      {"proxy.example:8080", {"proxy.example", 8080, "", ""}},
      {"  127.0.0.1:9  ", {"127.0.0.1", 9, "", ""}},
      {"http://proxy.example", {"proxy.example", 1080, "", ""}},
      {"http://[::1]:3128", {"[::1]", 3128, "", ""}},
      {"http://user:p%40ss@proxy.example:3128", {"proxy.example", 3128, "user", "p@ss"}},
      {"http://user@proxy.example:3128", {"proxy.example", 3128, "user", ""}},
      {"http://[2001:db8::8a2e:370:7334]:8080", {"[2001:db8::8a2e:370:7334]", 8080, "", ""}},
      {"http://[::ffff:192.0.2.1]:8080", {"[::ffff:192.0.2.1]", 8080, "", ""}},
      {"[1:2:3:4:5:6:7:8]:1", {"[1:2:3:4:5:6:7:8]", 1, "", ""}},
      {"proxy.example.:3128", {"proxy.example.", 3128, "", ""}},
      {"my_proxy-1.corp:3128", {"my_proxy-1.corp", 3128, "", ""}},
      {"localhost:3128", {"localhost", 3128, "", ""}},
      {"255.255.255.255:1", {"255.255.255.255", 1, "", ""}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_proxy(c.value);
    ASSERT_TRUE(parsed.has_value()) << c.value;
    EXPECT_EQ(*parsed, c.expected) << c.value;
  }
}

TEST(ParseProxy, UnusableValues) {
  for (const char* value : {"socks5://proxy.example:1080", "https://proxy.example:443", "socks://p:1", "http://",
                            ":3128", "proxy.example:", "proxy.example:0", "proxy.example:65536", "proxy.example:80x",
                            "proxy example:80", "http://proxy.example:80/path", "[::1", "[::1]x", "http://u:%zz@p:1",
                            "http://:pw@p:1",
                            // Hosts that are neither a host name nor an address.
                            "...:3128", "-:3128", "[:]:3128", ".:1", "a..b:1", "-a.example:1", "a-.example:1",
                            "[]:1", "[::1::]:1", "[1:2:3:4:5:6:7:8:9]:1", "[1:2:3:4:5:6:7]:1", "[12345::]:1",
                            "[::1%eth0]:1", "[::1.2.3]:1", "256.1.1.1:1", "1.2.3:1", "01.2.3.4:1",
                            "proxy!.example:1"}) {
    EXPECT_FALSE(parse_proxy(value).has_value()) << value;
  }
}

// A NUL would cut the name short before WinHTTP, CR or LF could end a header: such a value
// is unusable, so that the request fails instead of going out some other way.
TEST(ParseProxy, CredentialsWithNulOrLineBreaksAreUnusable) {
  for (const char* value : {"http://us%00er:pw@proxy.example:3128", "http://user:p%00w@proxy.example:3128",
                            "http://user%0d:pw@proxy.example:3128", "http://user:pw%0a@proxy.example:3128",
                            "http://user:pw%0D%0AX-Evil:1@proxy.example:3128"}) {
    EXPECT_FALSE(parse_proxy(value).has_value()) << value;
  }
}

TEST(BypassesProxy, NoProxyEntries) {
  struct Case {
    const char* no_proxy;
    const char* host;
    bool bypass;
  };
  const std::vector<Case> cases = {
      {"", "amp.example.com", false},
      {"*", "amp.example.com", true},
      {"amp.example.com", "amp.example.com", true},
      {"AMP.Example.COM", "amp.example.com", true},
      {"example.com", "amp.example.com", true},
      {".example.com", "amp.example.com", true},
      {".example.com", "example.com", true},
      {"*.example.com", "amp.example.com", true},
      {"ample.com", "amp.example.com", false},
      {"other.test, example.com", "amp.example.com", true},
      {"other.test,,localhost", "amp.example.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.10", false},
      {"amp.example.com.evil", "amp.example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bypasses_proxy(c.no_proxy, c.host), c.bypass) << c.no_proxy << " / " << c.host;
}

class ChooseProxy : public ::testing::Test {
 protected:
  std::map<std::string, std::string, std::less<>> variables;
  EnvironmentLookup environment = [this](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  std::expected<ProxyRoute, UnusableProxy> choose() { return choose_proxy("amp.example.com", environment); }
  std::string chosen_host() {
    const auto chosen = choose();
    if (!chosen || !std::holds_alternative<ProxyServer>(*chosen)) return "(no proxy server)";
    return std::get<ProxyServer>(*chosen).host;
  }
};

TEST_F(ChooseProxy, WithoutVariablesTheSystemSettingDecides) {
  EXPECT_EQ(choose(), ProxyRoute{SystemProxySetting{}});
  variables = {{"ALL_PROXY", ""}, {"https_proxy", ""}, {"NO_PROXY", "other.example.org"}};
  EXPECT_EQ(choose(), ProxyRoute{SystemProxySetting{}});
}

// The request's own scheme first, then ALL_PROXY, then HTTP_PROXY; an empty value counts as
// not set, and the lower-case name serves when the upper-case one is not set.
TEST_F(ChooseProxy, FirstSetAndNonEmptyWinsInOrder) {
  struct Case {
    std::map<std::string, std::string, std::less<>> variables;
    const char* host;
  };
  const std::vector<Case> cases = {
      {{{"HTTP_PROXY", "c:3"}, {"HTTPS_PROXY", "b:2"}, {"ALL_PROXY", "a:1"}}, "b"},
      {{{"HTTPS_PROXY", "b:2"}, {"ALL_PROXY", "socks5://a:1"}}, "b"},
      {{{"HTTP_PROXY", "c:3"}, {"ALL_PROXY", "a:1"}}, "a"},
      {{{"HTTP_PROXY", "c:3"}, {"HTTPS_PROXY", ""}, {"ALL_PROXY", "a:1"}}, "a"},
      {{{"HTTP_PROXY", "c:3"}, {"https_proxy", "lower:4"}, {"ALL_PROXY", "a:1"}}, "lower"},
      {{{"HTTP_PROXY", "c:3"}, {"all_proxy", "lower:4"}}, "lower"},
      {{{"HTTPS_PROXY", "b:2"}, {"https_proxy", "lower:4"}}, "b"},
      {{{"HTTP_PROXY", "c:3"}, {"HTTPS_PROXY", ""}, {"ALL_PROXY", ""}}, "c"},
      {{{"http_proxy", "lower:4"}}, "lower"},
  };
  for (const Case& c : cases) {
    variables = c.variables;
    std::string named;
    for (const auto& [name, value] : c.variables) named += name + "=" + value + " ";
    EXPECT_EQ(chosen_host(), c.host) << named;
  }
}

TEST_F(ChooseProxy, NoProxyGoesDirectPastAVariableAndPastTheSystemSetting) {
  variables = {{"HTTPS_PROXY", "socks5://s:1"}, {"no_proxy", "example.com"}};
  EXPECT_EQ(choose(), ProxyRoute{DirectConnection{}});
  variables = {{"no_proxy", "example.com"}};
  EXPECT_EQ(choose(), ProxyRoute{DirectConnection{}});
}

TEST_F(ChooseProxy, UnusableValueIsAFailureNotDirectNorSystem) {
  variables = {{"ALL_PROXY", "socks5://s:1"}, {"HTTP_PROXY", "good:3128"}};
  EXPECT_FALSE(choose().has_value());
  variables = {{"HTTPS_PROXY", "socks5://s:1"}, {"ALL_PROXY", "good:3128"}};
  EXPECT_FALSE(choose().has_value());
}

}  // namespace
}  // namespace sonarel::recognition

#include "recognition/winhttp_system_proxy.h"

#include <winhttp.h>

#include <algorithm>
#include <climits>

#include "platform/windows/unique_handle.h"

namespace sonarel::recognition {

namespace {

// Copies a string that WinHTTP allocated for the caller, and frees it.
std::wstring take(LPWSTR& text) {
  std::wstring copy = text != nullptr ? std::wstring(text) : std::wstring();
  if (text != nullptr) ::GlobalFree(text);
  text = nullptr;
  return copy;
}

struct UserSettings {
  bool auto_detect = false;
  std::wstring script_url;
  std::wstring servers;
  std::wstring bypass;
};

std::optional<UserSettings> read_user_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  UserSettings settings;
  settings.auto_detect = config.fAutoDetect != FALSE;
  settings.script_url = take(config.lpszAutoConfigUrl);
  settings.servers = take(config.lpszProxy);
  settings.bypass = take(config.lpszProxyBypass);
  return settings;
}

// What the configuration script says for `url`: a proxy, direct (an empty server list),
// or nullopt when there is no script or it cannot be found or run.
std::optional<SystemProxy> ask_script(const std::wstring& url, const UserSettings& settings, DWORD timeout_ms) {
  if (!settings.auto_detect && settings.script_url.empty()) return std::nullopt;
  // The script is fetched directly, never through a proxy.
  const platform::UniqueHandle<HINTERNET, &::WinHttpCloseHandle> session(::WinHttpOpen(
      nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!settings.script_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.script_url.c_str();
  }
  // Fetching the script must not outlast the request it serves.
  // (0 would mean no limit at all.)
  const int ms = static_cast<int>(std::clamp<DWORD>(timeout_ms, 1, INT_MAX));
  ::WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);

  WINHTTP_PROXY_INFO info{};
  // Credentials only when the script's server asks for them, as Microsoft recommends.
  options.fAutoLogonIfChallenged = FALSE;
  BOOL found = ::WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info);
  if (!found && ::GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    found = ::WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info);
  }
  if (!found) return std::nullopt;
  SystemProxy proxy{take(info.lpszProxy), take(info.lpszProxyBypass)};
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy = SystemProxy{};
  return proxy;
}

}  // namespace

std::optional<SystemProxy> find_system_proxy(const std::wstring& url, DWORD timeout_ms) {
  const std::optional<UserSettings> settings = read_user_settings();
  if (!settings) return std::nullopt;
  std::optional<SystemProxy> proxy = ask_script(url, *settings, timeout_ms);
  // Without a usable script, the typed-in server applies.
  if (!proxy) proxy = SystemProxy{settings->servers, settings->bypass};
  if (proxy->servers.empty()) return std::nullopt;
  return proxy;
}

}  // namespace sonarel::recognition

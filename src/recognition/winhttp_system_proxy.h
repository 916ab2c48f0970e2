#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace sonarel::recognition {

// A proxy from Windows' own settings, in the form WinHTTP takes for one request: a list of
// servers (possibly per scheme, "https=host:port;...") and the hosts that bypass it.
struct SystemProxy {
  std::wstring servers;
  std::wstring bypass;
};

// The proxy the current user's Windows settings give for `url`: the configuration script,
// found automatically or at its configured address, first; then the proxy server typed
// into the settings. nullopt means go direct: nothing is configured, the script says
// DIRECT, or the script cannot be found or run (as Windows itself does). Waits at most
// `timeout_ms` for a script. The result is meant for WinHttpOpen's named proxy.
std::optional<SystemProxy> find_system_proxy(const std::wstring& url, DWORD timeout_ms);

}  // namespace sonarel::recognition

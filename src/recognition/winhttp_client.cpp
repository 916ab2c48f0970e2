/*
 * Posts one request through blocking WinHTTP calls and gives the caller an answer or a failure by
 * a fixed end time. The calling thread turns its deadline into that end time, starts a second
 * thread for the exchange and waits on state that both share. The exchange splits the URL, picks a
 * proxy, opens session, connection and request in that order, sends, then reads and checks the
 * body. What goes wrong in it before a status is taken counts as unreachable, anything later as
 * unreadable_body.
 */
#include "recognition/winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/windows/detached_thread.h"
#include "platform/windows/environment.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "recognition/gzip.h"
#include "recognition/proxy_settings.h"
#include "recognition/winhttp_system_proxy.h"

namespace sonarel::recognition {

namespace {

using Internet = platform::UniqueHandle<HINTERNET, &::WinHttpCloseHandle>;
using Clock = std::chrono::steady_clock;
using Result = std::expected<HttpsResponse, TransportFailure>;

constexpr DWORD kMaxRedirects = 10;

// What is left of the call's time, in milliseconds for WinHTTP (0 when it is over).
DWORD remaining_ms(Clock::time_point end) {
  // Rounded up, so that 0.4 ms left gives 1 and not 0, which callers take as time over.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left, INT_MAX));
}

// WinHTTP's limits are per step; every step gets only what is left of the whole call.
bool limit_next_step(HINTERNET request, Clock::time_point end) {
  const DWORD left = remaining_ms(end);
  // Zero must stop here: WinHTTP would take it as no limit at all.
  if (left == 0) return false;
  const int ms = static_cast<int>(left);
  ::WinHttpSetTimeouts(request, ms, ms, ms, ms);
  // The wait for the answer's headers has a limit of its own, which WinHttpSetTimeouts does not
  // change.
  DWORD response_ms = left;
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms, sizeof response_ms);
  return true;
}

// Asks twice: first without a buffer to learn the size, then for the text. A header that is absent
// fails the first call with another error and gives nullopt.
std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD bytes = 0;
  ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
  // For "gzip" the first call reports 10 bytes with the terminator, so 6 characters are reserved;
  // the second call reports 8 without it, and the resize leaves 4.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

// The body size the server announced, or nullopt when there is none to check against. The whole
// value must be one number that fits 64 bits: "120" gives 120, while "120, 120" or an overflowing
// number gives nullopt.
std::optional<std::uint64_t> content_length(HINTERNET request) {
  if (query_text(request, WINHTTP_QUERY_TRANSFER_ENCODING)) return std::nullopt;  // chunked: no fixed length
  const auto text = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text) return std::nullopt;
  const std::string digits = platform::to_utf8(*text);
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return length;
}

// Compares the whole value without blanks and ASCII case: " GZip" matches, but "gzip, br" becomes
// "gzip,br" and does not, so such a body is passed on as received.
bool is_gzip(HINTERNET request) {
  const auto encoding = query_text(request, WINHTTP_QUERY_CONTENT_ENCODING);
  if (!encoding) return false;
  std::wstring value;
  for (wchar_t c : *encoding) {
    if (c == L' ' || c == L'\t') continue;
    value += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  }
  return value == L"gzip" || value == L"x-gzip";
}

// One line per header, each ended by CRLF as WinHttpAddRequestHeaders expects. Asking for gzip
// here obliges exchange to inflate the answer itself.
std::wstring header_block(const HttpsRequest& request) {
  std::string block;
  for (const auto& [name, value] : request.headers) block += name + ": " + value + "\r\n";
  if (!request.content_type.empty()) block += "Content-Type: " + request.content_type + "\r\n";
  block += "Accept-Encoding: gzip\r\n";
  return platform::to_utf16(block);
}

// Credentials of the proxy value, for a proxy that asks for them (407): the strongest
// scheme it offers. True when the request should be sent again.
bool answer_proxy_challenge(HINTERNET request, const ProxyServer& proxy) {
  if (proxy.username.empty()) return false;
  DWORD supported = 0, first = 0, target = 0;
  if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) return false;
  DWORD scheme = 0;
  // Ordered by preference, and the first match wins: a proxy offering NTLM and Basic gets NTLM.
  for (const DWORD candidate : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                                WINHTTP_AUTH_SCHEME_BASIC}) {
    if (supported & candidate) {
      scheme = candidate;
      break;
    }
  }
  if (scheme == 0) return false;
  const std::wstring username = platform::to_utf16(proxy.username);
  std::wstring password = platform::to_utf16(proxy.password);
  const bool set = ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, username.c_str(),
                                           password.c_str(), nullptr);
  // Wipes this copy of the password, but only after WinHTTP has been given it.
  SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
  return set;
}

// The whole exchange, synchronously. `status_accepted` turns true once an answer status
// has been taken, so that a watcher can tell which failure a timeout is.
Result exchange(const HttpsRequest& request, Clock::time_point end, std::atomic<bool>& status_accepted) {
  const auto unreachable = std::unexpected(TransportFailure::unreachable);
  const auto unreadable = std::unexpected(TransportFailure::unreadable_body);

  const std::wstring url = platform::to_utf16(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 asks for a pointer into `url` instead of a copy. The parts are therefore not
  // zero-terminated, must be taken with their lengths, and need `url` to stay alive and unchanged.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return unreachable;
  if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return unreachable;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query comes separately: for "/a?b=1" the path is "/a" and the extra part "?b=1".
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const auto route = choose_proxy(platform::to_utf8(host), platform::environment_variable);
  if (!route) return unreachable;  // never go around a proxy the user asked for
  // Points into `route`, and is null when the route is not a proxy named by the environment.
  const ProxyServer* const proxy = std::get_if<ProxyServer>(&*route);

  // Without a proxy variable, Windows' own setting; WinHTTP takes it for the whole session.
  std::optional<SystemProxy> system_proxy;
  // The search for a script spends the same time as the request, since `end` is already fixed.
  if (std::holds_alternative<SystemProxySetting>(*route)) system_proxy = find_system_proxy(url, remaining_ms(end));

  // Declared before the connection and the request, so that it is destroyed after both.
  Internet session;
  if (proxy) {
    const std::wstring proxy_name = platform::to_utf16(proxy->host + ":" + std::to_string(proxy->port));
    session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_name.c_str(),
                                WINHTTP_NO_PROXY_BYPASS, 0));
  } else if (system_proxy) {
    session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, system_proxy->servers.c_str(),
                                system_proxy->bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : system_proxy->bypass.c_str(),
                                0));
  }
  // A system proxy that WinHTTP cannot take means a direct connection, as in Windows itself.
  if (!session && !proxy) {
    // Only reached without a proxy from the environment; if the session for such a proxy fails,
    // the call fails too.
    session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return unreachable;

  Internet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return unreachable;
  const DWORD request_flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet http(::WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, request_flags));
  if (!http) return unreachable;

  // No connection outlives this call (Wine pools connections process-wide otherwise).
  DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
  if (!::WinHttpSetOption(http.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature)) return unreachable;
  DWORD redirects = kMaxRedirects;
  if (!::WinHttpSetOption(http.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects)) {
    return unreachable;
  }

  const std::wstring headers = header_block(request);
  // The headers stay on the request handle, so a second send after a proxy challenge carries them
  // as well.
  if (!::WinHttpAddRequestHeaders(http.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return unreachable;
  }

  const DWORD body_size = static_cast<DWORD>(request.body.size());
  // One round on the same request handle, run again after a 407. Gives the status, or nullopt when
  // time is over or a step fails. The limits are renewed before receiving because sending has used
  // up part of the time.
  const auto send_and_receive = [&]() -> std::optional<DWORD> {
    if (!limit_next_step(http.get(), end)) return std::nullopt;
    if (!::WinHttpSendRequest(http.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<char*>(request.body.data()),
                              body_size, body_size, 0)) {
      return std::nullopt;
    }
    if (!limit_next_step(http.get(), end)) return std::nullopt;
    if (!::WinHttpReceiveResponse(http.get(), nullptr)) return std::nullopt;  // includes too many redirects
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!::WinHttpQueryHeaders(http.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    return status;
  };

  std::optional<DWORD> status = send_and_receive();
  // Tried once: a second 407 is handed to the caller as an ordinary status. Credentials come only
  // from a proxy of the environment, not from the system setting.
  if (status == HTTP_STATUS_PROXY_AUTH_REQ && proxy && answer_proxy_challenge(http.get(), *proxy)) {
    status = send_and_receive();
  }
  if (!status) return unreachable;
  // Set before the body is read, so that a caller who times out from here on reports
  // unreadable_body.
  status_accepted = true;
  HttpsResponse response;
  response.status = static_cast<int>(*status);
  // For these statuses the body is not read and stays empty; the status and Retry-After are the
  // whole answer.
  if (response.status >= 400 && response.status <= 599) {
    // A service that is busy may say for how long (RFC 9110: delay-seconds or a date).
    if (const auto retry_after = query_text(http.get(), WINHTTP_QUERY_RETRY_AFTER)) {
      response.retry_after = platform::to_utf8(*retry_after);
    }
    return response;
  }

  const std::optional<std::uint64_t> expected_length = content_length(http.get());
  // Refuses a body announced as too large before reading any of it.
  if (expected_length && *expected_length > kMaxBodyBytes) return unreadable;
  std::string buffer(16384, '\0');
  for (;;) {
    if (!limit_next_step(http.get(), end)) return unreadable;
    DWORD got = 0;
    if (!::WinHttpReadData(http.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return unreadable;
    if (got == 0) break;
    // Compares with the room left, which cannot wrap because the body never exceeds the limit.
    // With a limit of 100 and 90 held, 10 more bytes pass and 11 fail.
    if (got > kMaxBodyBytes - response.body.size()) return unreadable;  // memory stays bounded
    response.body.append(buffer.data(), got);
  }
  // A connection closed early ends the reading as if the body were complete.
  if (expected_length && response.body.size() != *expected_length) return unreadable;

  // Comes after the length check, because Content-Length counts the compressed bytes.
  if (is_gzip(http.get())) {
    auto inflated = gunzip(response.body);
    if (!inflated) return unreadable;
    response.body = std::move(*inflated);
  }
  return response;
}

// The exchange runs on a thread of its own so that the caller gets its answer at the
// deadline even where WinHTTP overruns a step (name resolution, a slow TLS handshake).
// Left behind, the thread ends within its own step limits.
struct PendingExchange {
  std::mutex mutex;
  std::condition_variable finished;
  // Guarded by `mutex`; empty until the exchange has ended, whether it succeeded or failed.
  std::optional<Result> result;
  // Atomic because the exchange sets it without holding `mutex`.
  std::atomic<bool> status_accepted{false};
};

}  // namespace

WinHttpClient::WinHttpClient(platform::ThreadStart start_thread) : start_thread_(std::move(start_thread)) {}

std::expected<HttpsResponse, TransportFailure> WinHttpClient::post(const HttpsRequest& request,
                                                                   std::chrono::milliseconds deadline) {
  // Taken before the thread starts, so that starting it counts against the deadline.
  const Clock::time_point end = Clock::now() + deadline;
  // Shared ownership, since either side may finish first: after a timeout the thread still writes
  // its result here.
  auto pending = std::make_shared<PendingExchange>();
  // The request is captured by value because the caller's object may be gone while the thread
  // still runs.
  const bool started = start_thread_([pending, request, end] {
    // Runs without the lock; otherwise the caller could not return from its wait at the deadline.
    Result result = exchange(request, end, pending->status_accepted);
    const std::lock_guard lock(pending->mutex);
    pending->result = std::move(result);
    pending->finished.notify_all();
  });
  if (!started) return std::unexpected(TransportFailure::no_thread);

  std::unique_lock lock(pending->mutex);
  // The predicate covers a result stored before the wait began as well as spurious wakeups.
  if (!pending->finished.wait_until(lock, end, [&] { return pending->result.has_value(); })) {
    return std::unexpected(pending->status_accepted ? TransportFailure::unreadable_body
                                                    : TransportFailure::unreachable);
  }
  return std::move(*pending->result);
}

}  // namespace sonarel::recognition

#include "loopback_server.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>

namespace sonarel::recognition::testing {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Binding to port 0 lets the system pick a free port, and getsockname reads back which one. The
// socket is bound but not yet listening.
SOCKET listen_loopback(std::uint16_t& port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) std::abort();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  int size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

WinsockSession::WinsockSession() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) std::abort();
}
WinsockSession::~WinsockSession() { ::WSACleanup(); }

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    // The last line has no CRLF, so end is npos and substr clamps to the rest. With "Host: a\r\nX:
    // b", the first line ends at 7, the next starts at 9, and the second search finds nothing,
    // which ends the loop.
    const std::string_view line = std::string_view(head).substr(at, end - at);
    at = end == std::string::npos ? head.size() : end + 2;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || lower(line.substr(0, colon)) != wanted) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::vector<std::string> ReceivedRequest::header_names() const {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = std::string_view(head).substr(at, end - at);
    at = end == std::string::npos ? head.size() : end + 2;
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) names.emplace_back(line.substr(0, colon));
  }
  return names;
}

// Bytes received past one request stay in pending_ for the next call. Returns nullopt when the
// peer closes, an error occurs or the receive timeout expires.
std::optional<ReceivedRequest> Connection::read_request() {
  char buffer[4096];
  std::size_t head_end;
  while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    const int got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, got);
  }
  ReceivedRequest request;
  const std::size_t line_end = pending_.find("\r\n");
  request.request_line = pending_.substr(0, line_end);
  // Without headers both positions coincide, as in "GET / HTTP/1.1\r\n\r\n" where both are 14, and
  // the unsigned subtraction would wrap.
  request.head = line_end < head_end ? pending_.substr(line_end + 2, head_end - line_end - 2) : std::string();
  pending_.erase(0, head_end + 4);

  std::size_t length = 0;
  const bool tunnel = request.request_line.starts_with("CONNECT ");  // what follows belongs to the tunnel
  if (const auto value = request.header("Content-Length"); value && !tunnel) {
    // A value that does not start with a digit leaves length at 0, so the body is empty.
    std::from_chars(value->data(), value->data() + value->size(), length);
  }
  while (pending_.size() < length) {
    const int got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, got);
  }
  request.body = pending_.substr(0, length);
  pending_.erase(0, length);
  return request;
}

// One call may take only part of the data, so the loop sends the remainder until nothing is left.
bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(sent);
  }
  return true;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = listen_loopback(port_);
  if (::listen(listener_, SOMAXCONN) != 0) std::abort();
  // Started last, because accept_loop uses the listener and the members declared after acceptor_.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Order matters: once the acceptor is joined, nobody polls the listener or adds workers, so both
  // can be torn down. Handlers that run long can watch stopping().
  stopping_ = true;
  acceptor_.join();
  ::closesocket(listener_);
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::record(const ReceivedRequest& request) {
  const std::lock_guard lock(requests_mutex_);
  requests_.push_back(request);
}

// Returns a copy, so a test can inspect it while handlers keep recording.
std::vector<ReceivedRequest> LoopbackServer::requests() const {
  const std::lock_guard lock(requests_mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    // 50 ms, which bounds how long the acceptor takes to notice stopping_.
    timeval wait{0, 50'000};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = ::accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    ++connections_;
    // A handler never waits longer than this for the client, so stopping never hangs.
    DWORD limit_ms = 20'000;
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
    const std::lock_guard lock(mutex_);
    // Connection does not close its socket, so the worker does after the handler returns. Handlers
    // of different clients can run at the same time and must guard what they share.
    workers_.emplace_back([this, client] {
      Connection connection(client, stopping_);
      handler_(connection);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    });
  }
}

std::uint16_t closed_port() {
  std::uint16_t port = 0;
  SOCKET s = listen_loopback(port);
  ::closesocket(s);
  return port;
}

// The caller owns the returned socket and must close it.
SOCKET connect_loopback(std::uint16_t port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace sonarel::recognition::testing

#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonarel::recognition::testing {

// Winsock for the life of the test program.
class WinsockSession {
 public:
  WinsockSession();
  ~WinsockSession();
};

struct ReceivedRequest {
  std::string request_line;  // "POST /path?query HTTP/1.1"
  std::string head;          // the header lines after the request line, as sent
  std::string body;

  // The value of the first header with this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  // Header names in the order they were sent.
  std::vector<std::string> header_names() const;
};

// A connection of the server: read the request, then write whatever the handler likes.
class Connection {
 public:
  Connection(SOCKET socket, const std::atomic<bool>& stopping) : socket_(socket), stopping_(stopping) {}
  std::optional<ReceivedRequest> read_request();
  bool send(std::string_view bytes);
  bool stopping() const { return stopping_; }
  SOCKET socket() const { return socket_; }

 private:
  SOCKET socket_;
  const std::atomic<bool>& stopping_;
  std::string pending_;
};

// A tiny TCP server on 127.0.0.1 with a port of its own; every connection runs the handler
// on a thread. Stopping closes everything and joins every thread.
class LoopbackServer {
 public:
  using Handler = std::function<void(Connection&)>;
  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;

  // Requests read by handlers through record(); safe from any thread.
  void record(const ReceivedRequest& request);
  std::vector<ReceivedRequest> requests() const;
  int connections() const { return connections_; }

 private:
  void accept_loop();

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  mutable std::mutex requests_mutex_;
  std::vector<ReceivedRequest> requests_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port();

// Connects to 127.0.0.1:port; INVALID_SOCKET on failure.
SOCKET connect_loopback(std::uint16_t port);

}  // namespace sonarel::recognition::testing

#include "recognition/winhttp_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <zlib.h>

#include "loopback_server.h"
#include "recognition/answer.h"
#include "recognition/bcrypt_random.h"
#include "recognition/gzip.h"
#include "recognition/messages.h"
#include "recognition/recognize.h"
#include "recognition/service.h"
#include "recognition/request.h"

namespace sonarel::recognition {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::LoopbackServer;
using testing::ReceivedRequest;

// Constructed at namespace scope, so Winsock is up before a test opens a socket and stays up until
// the program ends.
testing::WinsockSession winsock;

const char* const track_json = R"({"track": {"title": "Song", "subtitle": "Band"}})";

// Content-Length is computed from the body, so a test that wants a wrong length has to write its
// answer by hand. Each extra header must end in its own "\r\n", because the blank line that closes
// the head follows directly.
std::string response(int status, std::string_view body, std::string_view extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(extra_headers) + "\r\n" + std::string(body);
}

// A server that records each request and answers it with `answer`.
LoopbackServer::Handler answering(std::string answer, LoopbackServer*& self) {
  // Holds a reference to the pointer, not its value, and follows it only when a request arrives.
  // The pointer variable must therefore outlive the server and be set before the first connection.
  // A request that cannot be read is neither recorded nor answered.
  return [answer = std::move(answer), &self](Connection& connection) {
    if (auto request = connection.read_request()) {
      self->record(*request);
      connection.send(answer);
    }
  };
}

// Ties a LoopbackServer to a handler that records into that same server. The server cannot be
// copied or moved, so neither can this class, and the address kept in self_ stays right.
class AnsweringServer {
 public:
  explicit AnsweringServer(std::string answer) : server_(answering(std::move(answer), self_)) {}
  LoopbackServer& operator*() { return server_; }
  LoopbackServer* operator->() { return &server_; }

 private:
  // Must stay declared before server_: it is then set before the handler can run, and it is
  // destroyed only after the server has joined its threads.
  LoopbackServer* self_ = &server_;
  LoopbackServer server_;
};

std::string gzip(std::string_view text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so that a single deflate call with Z_FINISH can take the whole input.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Widens byte by byte, which is right for ASCII only; the proxy values in these tests are all
// ASCII.
void set_variable(const wchar_t* name, const std::string& value) {
  ::SetEnvironmentVariableW(name, std::wstring(value.begin(), value.end()).c_str());
}

// A null value deletes the variable. Windows ignores case in these names, so this removes
// https_proxy or no_proxy as well.
void clear_proxy_variables() {
  for (const wchar_t* name : {L"ALL_PROXY", L"HTTPS_PROXY", L"HTTP_PROXY", L"NO_PROXY"}) {
    ::SetEnvironmentVariableW(name, nullptr);
  }
}

// Clearing on both sides keeps the machine's own proxy settings out of the tests and one test's
// settings out of the next.
class WinHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_proxy_variables(); }
  void TearDown() override { clear_proxy_variables(); }

  // Only the URL varies between callers. The arguments of the body are fixed, so a test can
  // compare what the server received with the request it built.
  static HttpsRequest request_to(std::string url) {
    HttpsRequest request;
    request.url = std::move(url);
    request.headers = request_headers();
    request.content_type = std::string(kRequestContentType);
    request.body = request_body(6250, "data:audio/vnd.shazam.sig;base64,AAAA", 1765000000000);
    return request;
  }

  std::expected<HttpsResponse, TransportFailure> post(const std::string& url,
                                                      std::chrono::milliseconds deadline = 10s) {
    return client.post(request_to(url), deadline);
  }

  // The clock handed to read_answer returns a fixed time, so that a Found outcome, which carries
  // the time, can be compared for equality.
  RecognitionOutcome outcome_of(const std::string& url, std::chrono::milliseconds deadline = 10s) {
    return read_answer(post(url, deadline), [] { return std::string("2026-01-02T03:04:05"); });
  }

  // Builds a Failed without a ServiceWait. Rows that expect one, such as those for 429 and 503,
  // have to spell it out.
  static RecognitionOutcome failed(std::string_view message) { return Failed{std::string(message)}; }

  WinHttpClient client;
};

TEST_F(WinHttpClientTest, SendsThePostAsBuiltAndReturnsTheAnswer) {
  AnsweringServer server(response(200, track_json));
  BCryptRandom random;
  const std::string first_id = new_uuid_v4(random);
  const std::string second_id = new_uuid_v4(random);
  EXPECT_NE(first_id, second_id);
  // The identifiers are random, so the path is kept to compare with the request line. The empty
  // "connected=" must also arrive unchanged.
  const std::string path = "/discovery/v5/en-US/GB/iphone/-/tag/" + first_id + "/" + second_id +
                           "?sync=true&webv3=true&sampling=true&connected=&shazamapiversion=v3";
  const HttpsRequest request = request_to(server->url(path));

  const auto answer = client.post(request, 10s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, track_json);

  const auto seen = server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "POST " + path + " HTTP/1.1");
  EXPECT_EQ(seen[0].body, request.body);
  EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(request.body.size()));
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen[0].header("Accept-Encoding"), "gzip");
  // Walks the received headers in the order they came and keeps those that the request asked for,
  // whatever their case. Headers added by WinHTTP itself are passed over, so the list below checks
  // the order of ours and that none is missing or sent twice.
  std::vector<std::string> ours;
  for (const std::string& name : seen[0].header_names()) {
    for (const auto& [wanted, value] : request.headers) {
      if (_stricmp(name.c_str(), wanted.c_str()) == 0) {
        ours.push_back(wanted);
        EXPECT_EQ(seen[0].header(wanted), value) << wanted;
      }
    }
  }
  EXPECT_THAT(ours, ::testing::ElementsAre("X-Shazam-Platform", "X-Shazam-AppVersion", "Accept", "Accept-Language",
                                           "User-Agent"))
      << seen[0].head;
}

TEST_F(WinHttpClientTest, StatusesBecomeOutcomes) {
  struct Case {
    std::string answer;
    RecognitionOutcome expected;
  };
  // A 429 or 503 carries a ServiceWait, filled from Retry-After when there is one (120 gives
  // ServiceWait{120}), while a 404 carries none. In the rows at the limit, kMaxBodyBytes - 2
  // spaces and the two bytes of "{}" make exactly kMaxBodyBytes; JSON allows leading spaces, so
  // the result is still NoMatch.
  const std::vector<Case> cases = {
      {response(200, "{}"), NoMatch{}},
      {response(201, track_json), Found{{"Song", "Band", "", "", "", "2026-01-02T03:04:05"}}},
      {response(404, "{}"), failed("Shazam refused the request (error 404). Try again later.")},
      {response(429, ""), Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{}}},
      {response(429, "", "Retry-After: 120\r\n"),
       Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{120}}},
      {response(503, "busy"), Failed{"Shazam refused the request (error 503). Try again later.", ServiceWait{}}},
      {response(200, "OK"), failed(kNotUnderstoodMessage)},
      {response(200, ""), failed(kNotUnderstoodMessage)},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", NoMatch{}},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}", NoMatch{}},  // body ends with the connection
      {"not http at all\r\n\r\n", failed(kUnreachableMessage)},
      // The longest body read, plain or inflated from gzip, still counts.
      {response(200, std::string(kMaxBodyBytes - 2, ' ') + "{}"), NoMatch{}},
      {response(200, gzip(std::string(kMaxInflatedBytes - 2, ' ') + "{}"), "Content-Encoding: gzip\r\n"), NoMatch{}},
  };
  for (const Case& c : cases) {
    AnsweringServer server(c.answer);
    // Only the start of the answer is printed on failure, since some rows are as long as the body
    // limit.
    EXPECT_EQ(outcome_of(server->url("/")), c.expected) << c.answer.substr(0, 200);
  }
}

// Bodies cut short, and bodies too long to hold: valid JSON one byte over the limit,
// sent with a length, without one, or as a small gzip stream that inflates past it.
TEST_F(WinHttpClientTest, BodiesThatCannotBeReadWholeAreUnreadable) {
  // The spaces and "{}" come to kMaxBodyBytes + 1. The JSON itself is valid, so nothing but the
  // length can make these rows fail.
  const std::string over_limit = std::string(kMaxBodyBytes - 1, ' ') + "{}";
  // The first row promises 100 bytes and sends 13; the second announces a chunk of hex 20, which
  // is 32 bytes, and sends 14. The third cuts the gzip data to 10 bytes but states that length
  // correctly, so HTTP sees a whole body and only inflating can notice the loss.
  for (const std::string& answer : {
           std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"track\": {}}"),
           std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n{\"track\": {\"ti"),
           response(200, gzip("{}").substr(0, 10), "Content-Encoding: gzip\r\n"),
           response(200, over_limit),
           "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over_limit,
           response(200, gzip(std::string(kMaxInflatedBytes - 1, ' ') + "{}"), "Content-Encoding: gzip\r\n"),
       }) {
    AnsweringServer server(answer);
    EXPECT_EQ(outcome_of(server->url("/")), failed(kNotUnderstoodMessage)) << answer.substr(0, 200);
  }
}

TEST_F(WinHttpClientTest, GzipAnswersAreInflated) {
  AnsweringServer server(response(200, gzip(track_json), "Content-Encoding: gzip\r\n"));
  const auto answer = post(server->url("/"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, track_json);
  EXPECT_EQ(server->requests().at(0).header("Accept-Encoding"), "gzip");

  // All 20 promised bytes arrive, but they do not start like gzip data, so the failure comes from
  // inflating and not from the transfer.
  AnsweringServer damaged(response(200, std::string(20, 'x'), "Content-Encoding: gzip\r\n"));
  EXPECT_EQ(outcome_of(damaged->url("/")), failed(kNotUnderstoodMessage));
}

TEST_F(WinHttpClientTest, RefusedConnectionCannotReach) {
  EXPECT_EQ(outcome_of("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/"),
            failed(kUnreachableMessage));
}

// Without a thread for the exchange nothing is sent, and the attempt fails with a sentence
// rather than ending the program.
TEST_F(WinHttpClientTest, WithoutAThreadNothingIsSentAndTheAttemptFails) {
  AnsweringServer server(response(200, track_json));
  int asked = 0;
  // Stands in for the code that starts a thread: it is handed the work, drops it and returns false
  // to say that no thread could be started. The count shows that the client asks once and does not
  // try again.
  WinHttpClient no_thread([&](std::function<void()>) {
    ++asked;
    return false;
  });
  const auto answer = no_thread.post(request_to(server->url("/")), 10s);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(answer, std::unexpected(TransportFailure::no_thread));
  EXPECT_EQ(read_answer(answer, [] { return std::string("2026-01-02T03:04:05"); }),
            failed("Could not ask Shazam: Windows could not start a thread."));
  EXPECT_TRUE(server->requests().empty());
}

// "/hop/N" sends the client on to "/hop/N-1" by a relative Location; "/hop/0" answers.
class RedirectServer {
 public:
  // The handler uses server_ through this, which works because no client knows the port until the
  // constructor has returned.
  RedirectServer()
      : server_([this](Connection& connection) {
          const auto request = connection.read_request();
          if (!request) return;
          server_.record(*request);
          // The match holds iterators into request->request_line, so request has to stay alive
          // until the number has been read below.
          const std::smatch match = [&] {
            std::smatch m;
            std::regex_search(request->request_line, m, std::regex("/hop/([0-9]+)"));
            return m;
          }();
          // "/hop/3" gives 3 and is answered with a Location of "/hop/2". A path without a hop
          // number counts as 0 and gets the final answer.
          const int hops = match.empty() ? 0 : std::stoi(match[1]);
          if (hops == 0) {
            connection.send(response(200, track_json));
          } else {
            // Status 307 obliges the client to repeat the same method and body, so each hop should
            // arrive as a POST.
            connection.send(response(307, "", "Location: /hop/" + std::to_string(hops - 1) + "\r\n"));
          }
        }) {}
  LoopbackServer& operator*() { return server_; }
  LoopbackServer* operator->() { return &server_; }

 private:
  LoopbackServer server_;
};

TEST_F(WinHttpClientTest, FollowsAtMostTenRedirects) {
  // The rows sit on both sides of the limit: ten redirects are followed, and an eleventh makes the
  // call fail.
  for (const auto& [hops, reaches] : std::vector<std::pair<int, bool>>{{3, true}, {10, true}, {11, false}}) {
    RedirectServer server;
    const auto answer = post(server->url("/hop/" + std::to_string(hops)));
    if (reaches) {
      ASSERT_TRUE(answer.has_value()) << hops;
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->body, track_json);
      const auto seen = server->requests();
      // Each redirect costs one request and the final answer one more, so 3 hops give 4 requests.
      ASSERT_EQ(seen.size(), static_cast<std::size_t>(hops + 1));
      EXPECT_THAT(seen.back().request_line, ::testing::StartsWith("POST /hop/0 "));
    } else {
      EXPECT_EQ(answer, std::unexpected(TransportFailure::unreachable)) << hops;
    }
  }
}

// The two servers stall at different stages, and the failure tells which: once the headers have
// arrived it is unreadable_body, before that unreachable. A timeout on each single read would
// never end the trickling case, because a new byte keeps coming in time.
TEST_F(WinHttpClientTest, TheDeadlineBoundsTheWholeCall) {
  // Headers at once, then one byte of the body every 50 ms, forever.
  LoopbackServer trickling([](Connection& connection) {
    if (!connection.read_request()) return;
    if (!connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n{")) return;
    while (!connection.stopping() && connection.send(" ")) std::this_thread::sleep_for(50ms);
  });
  // Reads the request and never answers.
  LoopbackServer silent([](Connection& connection) {
    // The loop watches stopping() so that the server's destructor can join this thread; a plain
    // endless wait would hang the test.
    if (!connection.read_request()) return;
    while (!connection.stopping()) std::this_thread::sleep_for(50ms);
  });

  struct Case {
    // A reference, because LoopbackServer cannot be copied.
    LoopbackServer& server;
    TransportFailure failure;
  };
  for (const Case& c : {Case{trickling, TransportFailure::unreadable_body}, Case{silent, TransportFailure::unreachable}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(post(c.server.url("/"), 1500ms), std::unexpected(c.failure));
    // The limit holds for the whole call, not for each step; the margin is for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms + 1500ms);
  }
}

// An HTTP proxy: answers plain requests itself and tunnels CONNECT to 127.0.0.1.
class ProxyServer {
 public:
  // With `credentials`, requests without that Proxy-Authorization value get a Basic challenge.
  explicit ProxyServer(std::string credentials = "")
      : credentials_(std::move(credentials)), server_([this](Connection& connection) {
          const auto request = connection.read_request();
          if (!request) return;
          // Recorded before the credentials are checked, so requests() also holds those answered
          // with 407.
          server_.record(*request);
          if (!credentials_.empty() && request->header("Proxy-Authorization") != credentials_) {
            connection.send(response(407, "", "Proxy-Authenticate: Basic realm=\"test\"\r\n"));
            return;
          }
          // A plain request is never passed on. The body naming the proxy lets a test tell this
          // answer from one by the target server.
          if (!request->request_line.starts_with("CONNECT ")) {
            connection.send(response(200, R"({"via": "proxy"})"));
            return;
          }
          std::smatch match;
          // The match keeps iterators into this string, so it must outlive the use of match[1].
          const std::string line = request->request_line;
          if (!std::regex_search(line, match, std::regex(":([0-9]+) "))) return;
          SOCKET upstream = testing::connect_loopback(static_cast<std::uint16_t>(std::stoi(match[1])));
          if (upstream == INVALID_SOCKET) {
            connection.send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
          }
          // After the blank line the connection belongs to the tunnel, so nothing but relayed
          // bytes may be written to it.
          connection.send("HTTP/1.1 200 Connection established\r\n\r\n");
          relay(connection, upstream);
          ::closesocket(upstream);
        }) {}
  LoopbackServer& operator*() { return server_; }
  LoopbackServer* operator->() { return &server_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }

 private:
  // Copies bytes both ways until one side closes or fails, a send falls short, or the server
  // stops.
  static void relay(Connection& connection, SOCKET upstream) {
    char buffer[16384];
    while (!connection.stopping()) {
      // select overwrites the set with the sockets that are ready, so it has to be filled again on
      // each pass.
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(connection.socket(), &readable);
      FD_SET(upstream, &readable);
      // Waits 50 ms at most, so that stopping() is noticed even when the tunnel is idle.
      timeval wait{0, 50'000};
      // Winsock ignores the first argument. A result of 0 is a timeout: neither socket is set and
      // the loop goes round again.
      const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
      if (ready < 0) return;
      for (const auto& [from, to] : {std::pair{connection.socket(), upstream}, std::pair{upstream, connection.socket()}}) {
        if (!FD_ISSET(from, &readable)) continue;
        const int got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0 || ::send(to, buffer, got, 0) != got) return;
      }
    }
  }

  // Declared before server_, whose handler reads it from other threads, so it is there first and
  // goes last.
  std::string credentials_;
  LoopbackServer server_;
};

TEST_F(WinHttpClientTest, ProxyVariablesRouteTheRequest) {
  ProxyServer proxy;
  ProxyServer other;
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  const std::string url = "http://service.invalid/discovery/x?y=1";
  struct Case {
    const wchar_t* name;
    std::string value;
  };
  // The rows vary the spelling: with a scheme, without one, and with an upper-case scheme and a
  // trailing slash. The second also expects https_proxy to serve a plain http URL.
  for (const Case& c : {Case{L"HTTP_PROXY", "http://" + proxy.address()}, Case{L"https_proxy", proxy.address()},
                        Case{L"all_proxy", "HTTP://" + proxy.address() + "/"}}) {
    clear_proxy_variables();
    set_variable(c.name, c.value);
    // The proxy is shared by all rows, so each row checks how far the count grew.
    const auto before = proxy->requests().size();
    const auto answer = post(url);
    ASSERT_TRUE(answer.has_value()) << c.value;
    EXPECT_EQ(answer->body, R"({"via": "proxy"})");
    ASSERT_EQ(proxy->requests().size(), before + 1);
    // A proxy is sent the whole URL in the request line, not just the path; the default port may
    // or may not be written out.
    EXPECT_TRUE(std::regex_match(proxy->requests().back().request_line,
                                 std::regex(R"(POST http://service\.invalid(:80)?/discovery/x\?y=1 HTTP/1\.1)")))
        << proxy->requests().back().request_line;
  }

  // The scheme's own variable before ALL_PROXY.
  clear_proxy_variables();
  set_variable(L"ALL_PROXY", other.address());
  set_variable(L"HTTPS_PROXY", proxy.address());
  const auto before = proxy->requests().size();
  ASSERT_TRUE(post(url).has_value());
  EXPECT_EQ(proxy->requests().size(), before + 1);
  EXPECT_TRUE(other->requests().empty());
}

TEST_F(WinHttpClientTest, ProxyCredentialsAnswerTheProxysChallenge) {
  ProxyServer proxy("Basic dXNlcjpwQHNz");  // user:p@ss
  // The "@" in the password is written as %40, since a bare one separates the credentials from the
  // host. The client has to decode it before it answers the challenge.
  set_variable(L"HTTPS_PROXY", "http://user:p%40ss@" + proxy.address());
  const auto answer = post("http://service.invalid/x");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"({"via": "proxy"})");
  EXPECT_EQ(proxy->requests().back().header("Proxy-Authorization"), "Basic dXNlcjpwQHNz");

  // With the wrong password the proxy keeps answering 407, and that status must come back as the
  // result instead of endless retries.
  set_variable(L"HTTPS_PROXY", "http://user:wrong@" + proxy.address());
  EXPECT_EQ(outcome_of("http://service.invalid/x"),
            failed("Shazam refused the request (error 407). Try again later."));
}

TEST_F(WinHttpClientTest, NoProxyGoesDirect) {
  ProxyServer proxy;
  AnsweringServer server(response(200, "{}"));
  set_variable(L"HTTPS_PROXY", proxy.address());
  // The list has a space after the comma and the name is in lower case; both must be accepted.
  set_variable(L"no_proxy", "localhost, 127.0.0.1");
  ASSERT_TRUE(post(server->url("/")).has_value());
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(proxy->connections(), 0);

  set_variable(L"NO_PROXY", "example.com");
  ASSERT_TRUE(post(server->url("/")).has_value());
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(proxy->requests().size(), 1u);
}

TEST_F(WinHttpClientTest, UnusableProxyFailsRatherThanGoingAround) {
  AnsweringServer server(response(200, "{}"));
  const std::string closed = "127.0.0.1:" + std::to_string(testing::closed_port());
  // Two schemes the client does not use, a port that is not a number, and an address where nothing
  // listens. The target server is up throughout, so a client that fell back to a direct connection
  // would succeed and fail the test.
  for (const std::string& value : {"socks5://" + closed, "https://" + closed, std::string("127.0.0.1:port"), closed}) {
    clear_proxy_variables();
    set_variable(L"HTTP_PROXY", value);
    EXPECT_EQ(outcome_of(server->url("/")), failed(kUnreachableMessage)) << value;
  }
  EXPECT_EQ(server->connections(), 0);
}

// The TLS server with a self-signed certificate is started by the test runner; its port is
// in the file named by SONAREL_TLS_PORT_FILE.
std::uint16_t self_signed_tls_port() {
  const char* file = std::getenv("SONAREL_TLS_PORT_FILE");
  // Zero means that no port is known: the variable is unset, or the file cannot be opened or holds
  // no number.
  if (!file) return 0;
  std::ifstream in(file);
  int port = 0;
  in >> port;
  return static_cast<std::uint16_t>(port);
}

TEST_F(WinHttpClientTest, UntrustedCertificateCannotReach) {
  const std::uint16_t port = self_signed_tls_port();
  // A missing server fails the test instead of skipping it. Otherwise the call below would be
  // unreachable for the wrong reason and seem to pass.
  ASSERT_NE(port, 0) << "the self-signed TLS server is not running";
  EXPECT_EQ(outcome_of("https://127.0.0.1:" + std::to_string(port) + "/discovery"), failed(kUnreachableMessage));

  ProxyServer proxy;
  // The same server again, now through a tunnel. The recorded CONNECT shows that the call got as
  // far as the proxy.
  set_variable(L"HTTPS_PROXY", "http://" + proxy.address());
  EXPECT_EQ(outcome_of("https://tls.invalid:" + std::to_string(port) + "/discovery"), failed(kUnreachableMessage));
  ASSERT_EQ(proxy->requests().size(), 1u) << proxy->connections();
  EXPECT_THAT(proxy->requests()[0].request_line, ::testing::StartsWith("CONNECT tls.invalid:" + std::to_string(port)));
}

}  // namespace
}  // namespace sonarel::recognition

namespace sonarel::recognition {
namespace {

// The program's own attempt, kept off the internet by a proxy that refuses every tunnel.
TEST_F(WinHttpClientTest, RecognizeGoesThroughTheProxyToTheServiceHost) {
  // Declared before the server because the handler refers to it, and set right after construction,
  // before a request can come in.
  LoopbackServer* self = nullptr;
  LoopbackServer refusing([&self](Connection& connection) {
    if (auto request = connection.read_request()) {
      self->record(*request);
      connection.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
  });
  self = &refusing;
  set_variable(L"HTTPS_PROXY", "127.0.0.1:" + std::to_string(refusing.port()));

  // 48,000 samples of silence. recognize takes no URL, so the proxy variable is what keeps this
  // call on the machine.
  const std::vector<std::int16_t> samples(3 * 16000, 0);
  EXPECT_EQ(recognize(samples), failed(kUnreachableMessage));
  ASSERT_EQ(refusing.requests().size(), 1u);
  EXPECT_THAT(refusing.requests()[0].request_line,
              ::testing::StartsWith("CONNECT " + std::string(kServiceHost) + ":443 "));
}

}  // namespace
}  // namespace sonarel::recognition

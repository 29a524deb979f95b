#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "http_service.hpp"
#include "swfw/capability.hpp"

using namespace swfw;

namespace {

UrlScope http_scope() { return UrlScope{{"https://**", "http://localhost:*", "http://127.0.0.1:*"}, {}}; }

// A tiny HTTP/1.1 server on 127.0.0.1 with a few canned routes.
class TestServer {
 public:
  TestServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~TestServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  static std::string big_body() {
    std::string s(3 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 31 % 251);
    return s;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      std::size_t head_end = req.find("\r\n\r\n") + 4;
      std::size_t length = 0;
      if (auto p = req.find("Content-Length: "); p != std::string::npos) length = std::stoul(req.substr(p + 16));
      while (req.size() < head_end + length) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      std::string method = req.substr(0, req.find(' '));
      std::string path = req.substr(method.size() + 1, req.find(' ', method.size() + 1) - method.size() - 1);
      std::string body, extra, status = "200 OK";
      if (path == "/hello")
        body = "hello";
      else if (path == "/big")
        body = big_body();
      else if (path == "/echo")
        body = method + ":" + req.substr(head_end);
      else if (path == "/redirect-in") {
        status = "302 Found";
        extra = "Location: /hello\r\n";
      } else if (path == "/redirect-out") {
        status = "302 Found";
        extra = "Location: http://example.com/x\r\n";
      } else if (path == "/redirect-auth") {
        status = "307 Temporary Redirect";
        extra = "Location: /auth\r\n";
      } else if (path == "/redirect-other") {
        status = "307 Temporary Redirect";
        extra = "Location: http://localhost:" + std::to_string(port_) + "/auth\r\n";
      } else if (path == "/auth") {
        auto p = req.find("Authorization: ");
        body = p == std::string::npos ? "none" : req.substr(p + 15, req.find("\r\n", p) - p - 15);
      } else {
        status = "404 Not Found";
        body = "nope";
      }
      std::string out = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nX-Test: yes\r\n" + extra +
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      std::string_view rest = out;
      while (!rest.empty()) {
        ssize_t n = ::send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Reply wait(const std::function<void(Responder)>& call) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  call([promise, answered](Reply r) {
    if (!answered->exchange(true)) promise->set_value(std::move(r));
  });
  auto future = promise->get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  return future.get();
}

struct Fetched {
  Reply head;
  std::string body;
  std::string error;
  int reads = 0;
};

Fetched fetch_all(HttpService& http, HttpRequestSpec spec) {
  Fetched out;
  Reply started = wait([&](Responder r) { http.fetch(spec, r); });
  if (started.kind == Reply::Kind::Error) {
    out.error = started.error;
    return out;
  }
  auto rid = started.json["rid"].get<std::uint64_t>();
  out.head = wait([&](Responder r) { http.send(rid, r); });
  if (out.head.kind == Reply::Kind::Error) {
    out.error = out.head.error;
    return out;
  }
  for (;;) {
    Reply chunk = wait([&](Responder r) { http.read_body(rid, r); });
    ++out.reads;
    if (chunk.kind == Reply::Kind::Error) {
      out.error = chunk.error;
      break;
    }
    if (chunk.bytes.empty()) break;
    out.body += chunk.bytes;
  }
  return out;
}

}  // namespace

TEST(HttpScope, Cases) {
  UrlScope scope = http_scope();
  for (const char* url :
       {"https://example.com/api/projects", "https://storage.example.com:8443/a/b?sig=1", "HTTPS://Example.com",
        "http://localhost:8787/api/me", "http://127.0.0.1:5183/x", "http://localhost/", "http://LOCALHOST:1/"})
    EXPECT_TRUE(scope_allows(scope, url)) << url;
  for (const char* url : {"http://example.com/", "http://localhost.evil.example:80/", "http://127.0.0.1.evil.example/",
                          "http://localhost:8787@evil.example/", "file:///etc/passwd", "ftp://example.com/x",
                          "//host/x", "", "localhost:8787"})
    EXPECT_FALSE(scope_allows(scope, url)) << url;
}

TEST(HttpService, RefusesOutsideTheScopeBeforeAnyRequest) {
  HttpService http(http_scope());
  for (std::string url : {"http://example.com/api", "file:///etc/passwd", "ftp://example.com/", "//host/x"}) {
    Fetched f = fetch_all(http, {"GET", url, {}, ""});
    EXPECT_EQ(f.error, "url not allowed on the configured scope: " + url);
  }
}

TEST(HttpService, StreamsHeadAndBody) {
  TestServer server;
  HttpService http(http_scope());

  Fetched hello = fetch_all(http, {"GET", server.url("/hello"), {{"Authorization", "Bearer t"}}, ""});
  ASSERT_EQ(hello.error, "");
  EXPECT_EQ(hello.head.json["status"], 200);
  EXPECT_EQ(hello.head.json["statusText"], "OK");
  EXPECT_EQ(hello.head.json["url"], server.url("/hello"));
  EXPECT_NE(
      std::find(hello.head.json["headers"].begin(), hello.head.json["headers"].end(), Json::array({"x-test", "yes"})),
      hello.head.json["headers"].end());
  EXPECT_EQ(hello.body, "hello");

  Fetched big = fetch_all(http, {"GET", server.url("/big"), {}, ""});
  EXPECT_EQ(big.body, TestServer::big_body());
  EXPECT_GT(big.reads, 2) << "a large body comes in several chunks";

  Fetched echo = fetch_all(http, {"POST", server.url("/echo"), {{"Content-Type", "application/json"}}, "{\"a\":1}"});
  EXPECT_EQ(echo.body, "POST:{\"a\":1}");

  Fetched missing = fetch_all(http, {"GET", server.url("/missing"), {}, ""});
  EXPECT_EQ(missing.head.json["status"], 404);
  EXPECT_EQ(missing.body, "nope");
}

TEST(HttpService, RedirectsStayInsideTheScope) {
  TestServer server;
  HttpService http(http_scope());
  Fetched in = fetch_all(http, {"GET", server.url("/redirect-in"), {}, ""});
  EXPECT_EQ(in.head.json["status"], 200);
  EXPECT_EQ(in.head.json["url"], server.url("/hello"));
  EXPECT_EQ(in.body, "hello");

  Fetched out = fetch_all(http, {"GET", server.url("/redirect-out"), {}, ""});
  EXPECT_EQ(out.error, "url not allowed on the configured scope: http://example.com/x");

  // The bearer token follows a redirect on the same origin only.
  Fetched same = fetch_all(http, {"GET", server.url("/redirect-auth"), {{"Authorization", "Bearer t"}}, ""});
  EXPECT_EQ(same.body, "Bearer t");
  Fetched other = fetch_all(http, {"GET", server.url("/redirect-other"), {{"Authorization", "Bearer t"}}, ""});
  EXPECT_EQ(other.head.json["url"], "http://localhost:" + server.url("").substr(17) + "/auth");
  EXPECT_EQ(other.body, "none");
}

TEST(HttpService, CancelEndsTheTransfer) {
  TestServer server;
  HttpService http(http_scope());
  Reply started = wait([&](Responder r) { http.fetch({"GET", server.url("/big"), {}, ""}, r); });
  auto rid = started.json["rid"].get<std::uint64_t>();
  ASSERT_EQ(wait([&](Responder r) { http.send(rid, r); }).json["status"], 200);
  http.cancel(rid);
  EXPECT_THROW(http.read_body(rid, [](Reply) {}), std::invalid_argument);
  Fetched unreachable = fetch_all(http, {"GET", "http://127.0.0.1:1/", {}, ""});
  EXPECT_TRUE(unreachable.error.starts_with("error sending request for url (http://127.0.0.1:1/)"))
      << unreachable.error;
}

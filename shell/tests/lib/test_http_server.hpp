/*
 * Accepts connections on a background thread and handles them one at a time, each with a single
 * request, a single response and a close. Construction binds the socket and starts the thread, so
 * clients can connect as soon as it returns; destruction stops the loop and joins it. Requests
 * collect in a list under a mutex, and received hands out a copy while the server keeps running.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for upload tests: answers every request
// with one fixed response and records what it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sw::test {

class TestHttpServer {
 public:
  struct Response {
    Response(int s, std::string r, std::vector<std::string> h = {}, std::string b = {})
        : status(s), reason(std::move(r)), headers(std::move(h)), body(std::move(b)) {}
    int status;
    std::string reason;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    // With a 5-byte body and 3 here, the header promises 8 bytes and the connection closes after
    // 5, which a client sees as a truncated response.
    std::size_t declared_extra = 0;  // Content-Length says this many bytes more than are sent
  };
  struct Received {
    std::string request_line;
    std::map<std::string, std::string> headers;  // lower-cased names
    std::string body;                            // empty when keep_body is false
    std::uint64_t body_size = 0;
    // Starts true, so an empty body also counts as all zero.
    bool body_all_zero = true;
  };

  explicit TestHttpServer(Response response, bool keep_body = true)
      : response_(std::move(response)), keep_body_(keep_body) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which asks the system for a free one; getsockname below reads back
    // which it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread is joined before the socket is closed, so the loop cannot poll a closed descriptor.
  // A request in progress is finished first.
  ~TestHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/upload") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<Received> received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms timeout brings the loop back to check stop_ even when no client connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) {
        handle(c);
        ::close(c);
      }
    }
  }

  void handle(int c) {
    std::string head;
    // One MiB is large for a thread's stack, so the buffer is static, with one for each server
    // thread.
    static thread_local char buf[1 << 20];
    std::size_t end;
    // The blank line may be split across two reads, so the whole text gathered so far is searched
    // again.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      // A client that closes before its headers are complete gets no answer and is not recorded.
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    Received r;
    // The last read may have brought the start of the body along; these bytes are counted below
    // before more are received.
    std::string extra = head.substr(end + 4);
    head.resize(end);
    std::size_t pos = head.find("\r\n");
    r.request_line = head.substr(0, pos);
    // pos stands on the line break before the next header. In "GET / HTTP/1.1" it is 14, so the
    // first header begins at 16. The last header has no break after it, and the npos found there
    // ends the loop.
    while (pos != std::string::npos && pos < head.size()) {
      std::size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header replaces the earlier value.
        r.headers[name] = value;
      }
      pos = next;
    }
    std::uint64_t want = r.headers.count("content-length") ? std::stoull(r.headers["content-length"]) : 0;
    auto take = [&](const char* data, std::size_t n) {
      r.body_size += n;
      if (keep_body_) r.body.append(data, n);
      static const std::string zeros(1 << 20, '\0');
      // Compares in steps of up to 1 MiB and stops at the first difference. The flag then stays
      // false for the rest of the body, so large uploads can be checked without keeping them.
      for (std::size_t i = 0; i < n && r.body_all_zero; i += zeros.size())
        if (std::memcmp(data + i, zeros.data(), std::min(zeros.size(), n - i)) != 0) r.body_all_zero = false;
    };
    take(extra.data(), extra.size());
    while (r.body_size < want) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      // If the client stops early, the request is still recorded, and body_size shows how much
      // arrived.
      if (n <= 0) break;
      take(buf, static_cast<std::size_t>(n));
    }
    std::string out = "HTTP/1.1 " + std::to_string(response_.status) + " " + response_.reason + "\r\n";
    out += "Content-Length: " + std::to_string(response_.body.size() + response_.declared_extra) +
           "\r\nConnection: close\r\n";
    for (auto& h : response_.headers) out += h + "\r\n";
    out += "\r\n" + response_.body;
    {
      std::lock_guard lock(mu_);  // recorded before the client can see the reply
      received_.push_back(std::move(r));
    }
    ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
  }

  Response response_;
  bool keep_body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<Received> received_;
};

}  // namespace sw::test

#pragma once
// The HTTP service: libcurl transfers on worker threads, bodies read in chunks by the page.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "swfw/app.hpp"

namespace swfw {

struct HttpRequestSpec {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpService {
 public:
  explicit HttpService(UrlScope scope) : scope_(std::move(scope)) {}
  ~HttpService();  // cancels and joins every transfer

  // fetch: checks the scope and starts the transfer; answers {rid}.
  void fetch(HttpRequestSpec spec, Responder respond);
  // fetch_send: answers {status, statusText, url, headers} once the response head is in.
  void send(std::uint64_t rid, Responder respond);
  // fetch_read_body: the next chunk as raw bytes; an empty reply means the body ended.
  void read_body(std::uint64_t rid, Responder respond);
  void cancel(std::uint64_t rid);

  struct Transfer;

 private:
  std::shared_ptr<Transfer> find(std::uint64_t rid);
  void forget(std::uint64_t rid);
  void reap_locked();

  UrlScope scope_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
  std::vector<std::thread> workers_;
  std::vector<std::shared_ptr<Transfer>> worker_transfers_;  // beside workers_, same order
};

}  // namespace swfw

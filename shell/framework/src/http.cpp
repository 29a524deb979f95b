// The HTTP service. Each transfer runs libcurl on a thread of its own; the
// response head is answered to fetch_send, the body is read in chunks.
#include <curl/curl.h>

#include <cstring>
#include <stdexcept>

#include "http_service.hpp"
#include "runtime.hpp"
#include "swfw/capability.hpp"
#include "swfw/ipc.hpp"
#include "swfw/operations.hpp"

namespace swfw {
namespace {

// With one worker thread per transfer, blocking the worker is enough to slow down the sender, and
// memory use stays bounded.
constexpr std::size_t max_buffered = 4 << 20;  // the worker waits while this much is unread
constexpr std::size_t max_chunk = 1 << 20;     // one fetch_read_body reply at most
constexpr int max_redirects = 20;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "scheme://host:port" of an absolute URL, lower-cased, for same-origin tests.
std::string origin_of(const std::string& url) {
  auto sep = url.find("://");
  if (sep == std::string::npos) return lower(url);
  return lower(url.substr(0, url.find_first_of("/?#", sep + 3)));
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// State of one request, shared by the worker thread in run() and the threads that call the
// service. The mutex guards the head, the error, the waiters and the chunks. The per-hop fields
// and the curl handle are used by the worker alone. Replies are sent with the mutex released, so a
// responder that comes back to this transfer does not deadlock.
struct HttpService::Transfer {
  std::uint64_t rid = 0;
  HttpRequestSpec spec;
  UrlScope scope;

  std::mutex mutex;
  // Wakes a worker that waits in push(), after a read has made room or on cancelling.
  std::condition_variable space;
  bool head_ready = false;
  Json head;
  std::optional<std::string> error;
  std::vector<Responder> head_waiters;
  std::deque<std::string> chunks;
  // The total size of the queued chunks, changed together with them under the mutex.
  std::size_t buffered = 0;
  bool body_done = false;
  // Set only while no chunk is queued and the body is still open, so at most one read is pending.
  std::optional<Responder> body_waiter;
  std::atomic<bool> cancelled{false};
  // Set as the worker's last step, so that reap_locked joins only threads that are about to end.
  std::atomic<bool> finished{false};

  // Per response of the current hop.
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  // True while the current response is a redirect to be followed; its head is not published and
  // its body is dropped.
  bool following = false;
  std::string current_url;

  void publish_head(long status) {
    std::string text;
    // "HTTP/1.1 200 OK" -> "OK"; HTTP/2 has no reason phrase.
    if (auto sp = status_line.find(' '); sp != std::string::npos)
      if (auto sp2 = status_line.find(' ', sp + 1); sp2 != std::string::npos) text = status_line.substr(sp2 + 1);
    // Pairs in a list, not an object, keep the order and repeated names such as "set-cookie".
    Json list = Json::array();
    for (auto& [k, v] : headers) list.push_back({k, v});
    std::vector<Responder> waiters;
    {
      std::lock_guard lock(mutex);
      // Only the first call counts. run() calls this again after each completed transfer, usually
      // when on_header has already published the head.
      if (head_ready) return;
      head_ready = true;
      head = Json{{"status", status}, {"statusText", text}, {"url", current_url}, {"headers", list}, {"rid", rid}};
      waiters.swap(head_waiters);
    }
    for (auto& w : waiters) w(Reply::ok(head));
  }

  void fail(std::string message) {
    std::vector<Responder> waiters;
    std::optional<Responder> reader;
    {
      std::lock_guard lock(mutex);
      // The first error stays, so a later failure of the worker does not replace the one from
      // cancel().
      if (!error) error = std::move(message);
      body_done = true;
      if (!head_ready) waiters.swap(head_waiters);
      // Chunks that already arrived are still handed out first; read_body reports the error once
      // they are used up.
      if (chunks.empty()) reader.swap(body_waiter);
    }
    for (auto& w : waiters) w(Reply::fail(*error));
    if (reader) (*reader)(Reply::fail(*error));
  }

  void end_body() {
    std::optional<Responder> reader;
    {
      std::lock_guard lock(mutex);
      body_done = true;
      if (chunks.empty()) reader.swap(body_waiter);
    }
    // An empty raw reply tells the reader that the body has ended. If chunks are still queued,
    // read_body sends it later.
    if (reader) (*reader)(Reply::raw(""));
  }

  bool push(std::string chunk) {
    std::unique_lock lock(mutex);
    // A waiting reader gets the chunk directly, without the buffer. No chunk can be queued at this
    // point, so the order holds.
    if (body_waiter) {
      auto reader = std::move(*body_waiter);
      body_waiter.reset();
      lock.unlock();
      reader(Reply::raw(std::move(chunk)));
      return !cancelled;
    }
    buffered += chunk.size();
    chunks.push_back(std::move(chunk));
    // The chunk is queued before the wait, so the buffer can pass the limit by one chunk. While
    // this blocks, curl reads nothing more from the connection. A false result makes on_body abort
    // the transfer.
    space.wait(lock, [&] { return buffered < max_buffered || cancelled; });
    return !cancelled;
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A status line starts a new response, so whatever an interim response left behind is cleared.
    if (line.starts_with("HTTP/")) {
      self->status_line = line;
      self->headers.clear();
      self->following = false;
    } else if (line.empty()) {
      // The empty line ends the headers, and only now can it be decided whether this head goes to
      // the page.
      long status = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 100 && status < 200) return size * n;  // interim response
      bool has_location = false;
      for (auto& h : self->headers) has_location |= h.first == "location";
      // A redirect status without a Location header is passed on as an ordinary response.
      self->following = is_redirect(status) && has_location;
      if (!self->following) self->publish_head(status);
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // For a blank value the search gives npos, and the erase then empties the string.
      value.erase(0, value.find_first_not_of(" \t"));
      self->headers.emplace_back(lower(line.substr(0, colon)), value);
    }
    // A count other than the one passed in makes curl stop the transfer.
    return self->cancelled ? 0 : size * n;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    if (self->following) return size * n;  // a redirect's own body
    return self->push(std::string(data, size * n)) ? size * n : 0;
  }

  // curl also calls this while no data flows, so cancelling works during a slow connect or a
  // stalled response. Any non-zero result aborts.
  static int on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self_ptr)->cancelled ? 1 : 0;
  }

  CURL* easy = nullptr;

  void run() {
    std::string method = spec.method.empty() ? "GET" : spec.method;
    std::string body = std::move(spec.body);
    current_url = spec.url;
    // Each round is one request with a fresh handle. Redirects are followed here and not by curl,
    // because every new address must pass the scope and may lose its credentials.
    for (int hop = 0;; ++hop) {
      std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
      easy = handle.get();
      // curl does not copy the list, so it must live until the transfer has been performed.
      std::unique_ptr<curl_slist, SlistDeleter> list;
      bool has_type = false;
      for (auto& [k, v] : spec.headers) {
        if (lower(k) == "content-type") has_type = true;
        list.reset(curl_slist_append(list.release(), (k + ": " + v).c_str()));
      }
      // A header name with nothing after the colon removes the one curl would add by itself, here
      // the form type it gives to posted data.
      if (!has_type) list.reset(curl_slist_append(list.release(), "Content-Type:"));
      // Stops curl from waiting for a "100 Continue" before it sends a larger body.
      list.reset(curl_slist_append(list.release(), "Expect:"));
      char errbuf[CURL_ERROR_SIZE] = {};
      curl_easy_setopt(easy, CURLOPT_URL, current_url.c_str());
      // Timeouts by signal are not usable with several threads.
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
      // Without NOBODY curl would wait for a body that a HEAD response does not have.
      if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // curl keeps only the pointer, so body must stay unchanged during the transfer. The
        // explicit size lets it contain zero bytes. A GET sends no body at all.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      }
      CURLcode code = curl_easy_perform(easy);
      // Tested before the curl code, because a cancelled transfer also shows up as a curl error.
      if (cancelled) {
        fail("request cancelled");
        return;
      }
      if (code != CURLE_OK) {
        fail("error sending request for url (" + current_url + "): " + (errbuf[0] ? errbuf : curl_easy_strerror(code)));
        return;
      }
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      char* location = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      if (!following || !location) {
        publish_head(status);  // a response without headers callback (rare)
        end_body();
        return;
      }
      // curl has already made the address absolute. The string belongs to the handle, which goes
      // at the end of this round, so it is copied.
      std::string next = location;
      // Hop 0 is the original request, so 20 redirects are followed and the next one fails.
      if (hop >= max_redirects) {
        fail("too many redirects for url (" + spec.url + ")");
        return;
      }
      // Each target is checked again, otherwise an allowed server could lead the request out of
      // the scope.
      if (!scope_allows(scope, next)) {
        fail("url not allowed on the configured scope: " + next);
        return;
      }
      // A 303 turns every method but HEAD into GET; 301 and 302 do so only for POST. A POST
      // answered with 302 goes on as GET without a body, while 307 and 308 repeat it unchanged.
      if (status == 303 ? method != "HEAD" : ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        body.clear();
      }
      // Credentials never follow a redirect to another origin.
      if (origin_of(next) != origin_of(current_url))
        std::erase_if(spec.headers, [](auto& h) {
          std::string name = lower(h.first);
          return name == "authorization" || name == "cookie" || name == "proxy-authorization";
        });
      current_url = next;
    }
  }
};

// Goes through worker_transfers_ and not the id map, because a cancelled transfer leaves the map
// while its thread still runs. The threads must be joined, since destroying a joinable thread ends
// the program.
HttpService::~HttpService() {
  std::lock_guard lock(mutex_);
  for (auto& t : worker_transfers_) {
    t->cancelled = true;
    t->space.notify_all();
  }
  for (auto& w : workers_) w.join();
}

// The shared pointer keeps the transfer alive for the caller even if another call removes the id
// meanwhile.
std::shared_ptr<HttpService::Transfer> HttpService::find(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = transfers_.find(rid);
  if (it == transfers_.end()) throw std::invalid_argument("no request with the id " + std::to_string(rid));
  return it->second;
}

void HttpService::forget(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  transfers_.erase(rid);
}

// Answers with the id at once, without waiting for the server; send() and read_body() then use
// that id. An address outside the scope starts no thread.
void HttpService::fetch(HttpRequestSpec spec, Responder respond) {
  if (!scope_allows(scope_, spec.url)) {
    respond(Reply::fail("url not allowed on the configured scope: " + spec.url));
    return;
  }
  auto t = std::make_shared<Transfer>();
  t->spec = std::move(spec);
  t->scope = scope_;
  {
    std::lock_guard lock(mutex_);
    // The id must be set before the thread starts, because the worker puts it into the published
    // head.
    t->rid = next_rid_++;
    transfers_[t->rid] = t;
    reap_locked();  // threads of ended transfers are joined here rather than piling up
    workers_.emplace_back([t] {
      t->run();
      t->finished = true;
    });
    // workers_ and worker_transfers_ run in parallel, with the same index for a thread and its
    // transfer. Both change under one lock.
    worker_transfers_.push_back(t);
  }
  respond(Reply::ok(Json{{"rid", t->rid}}));
}

// Needs mutex_ held by the caller. After an erase the index stays, as the next entry has moved
// into its place.
void HttpService::reap_locked() {
  for (std::size_t i = 0; i < workers_.size();) {
    if (worker_transfers_[i]->finished) {
      workers_[i].join();
      workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
      worker_transfers_.erase(worker_transfers_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Replies now if the head or an error is there, otherwise publish_head or fail answers later. The
// id survives a success, for the body reads, but is dropped on an error.
void HttpService::send(std::uint64_t rid, Responder respond) {
  auto t = find(rid);
  std::unique_lock lock(t->mutex);
  if (t->head_ready) {
    Json head = t->head;
    lock.unlock();
    respond(Reply::ok(head));
  } else if (t->error) {
    std::string e = *t->error;
    lock.unlock();
    forget(rid);
    respond(Reply::fail(e));
  } else {
    t->head_waiters.push_back(std::move(respond));
  }
}

void HttpService::read_body(std::uint64_t rid, Responder respond) {
  auto t = find(rid);
  std::unique_lock lock(t->mutex);
  if (!t->chunks.empty()) {
    std::string out;
    // The first chunk is taken whatever its size, so a read always makes progress. Of two chunks
    // of 600 KiB only one is sent, since both together would pass 1024 KiB.
    while (!t->chunks.empty() && (out.empty() || out.size() + t->chunks.front().size() <= max_chunk)) {
      out += t->chunks.front();
      t->buffered -= t->chunks.front().size();
      t->chunks.pop_front();
    }
    lock.unlock();
    t->space.notify_all();
    respond(Reply::raw(std::move(out)));
    return;
  }
  // Reached only with an empty queue, so the end or the error comes after all data. The id is then
  // dropped, and a further read throws.
  if (t->body_done) {
    auto error = t->error;
    lock.unlock();
    forget(rid);
    respond(error ? Reply::fail(*error) : Reply::raw(""));
    return;
  }
  if (t->body_waiter) throw std::invalid_argument("a body read of request " + std::to_string(rid) + " is pending");
  t->body_waiter = std::move(respond);
}

void HttpService::cancel(std::uint64_t rid) {
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(rid);
    // An unknown id is ignored, so cancelling a finished request does no harm.
    if (it == transfers_.end()) return;
    t = it->second;
    transfers_.erase(it);
  }
  t->cancelled = true;
  t->space.notify_all();
  // Answers pending calls right away instead of when the worker notices the flag.
  t->fail("request cancelled");
}

namespace {

std::uint64_t rid_arg(const Json& args) {
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_unsigned()) throw std::invalid_argument("missing \"rid\"");
  return it->get<std::uint64_t>();
}

// fetch comes as a raw body with its request line in the "swfw-fetch" header:
// URI-encoded JSON {method, url, headers: [[name, value], ...]}.
HttpRequestSpec fetch_spec(const Request& req) {
  auto header = req.header("swfw-fetch");
  if (!header) throw std::invalid_argument("missing the swfw-fetch header");
  auto text = percent_decode(*header);
  // A failed decoding is turned into a discarded value, so both failures share one error.
  Json j = text ? Json::parse(*text, nullptr, false) : Json(Json::value_t::discarded);
  if (j.is_discarded() || !j.is_object()) throw std::invalid_argument("the swfw-fetch header is not JSON");
  HttpRequestSpec spec;
  spec.method = arg_opt_string(j, "method").value_or("GET");
  // run() compares methods in upper case, so "post" must become "POST" here.
  for (auto& c : spec.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  spec.url = arg_string(j, "url");
  if (auto h = j.find("headers"); h != j.end() && h->is_array())
    for (auto& pair : *h)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
        // A line break would let a value begin another header, and a colon would end the name
        // early. Entries that are not pairs of strings are skipped without an error.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
          throw std::invalid_argument("invalid header " + name);
        spec.headers.emplace_back(name, value);
      }
  spec.body = req.body;
  return spec;
}

}  // namespace

void register_http_service(Runtime& rt) {
  // Done at registration, before a worker thread can use curl.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto* http = rt.http();
  rt.router().add(ops::http_fetch, [http](Request req, Responder respond) { http->fetch(fetch_spec(req), respond); });
  rt.router().add(ops::http_fetch_send,
                  [http](Request req, Responder respond) { http->send(rid_arg(req.args), respond); });
  rt.router().add(ops::http_fetch_read_body,
                  [http](Request req, Responder respond) { http->read_body(rid_arg(req.args), respond); });
  rt.router().add(ops::http_fetch_cancel, [http](Request req, Responder respond) {
    http->cancel(rid_arg(req.args));
    respond(Reply::ok(nullptr));
  });
  // Cancelling the body ends the whole transfer, exactly like the operation above.
  rt.router().add(ops::http_fetch_cancel_body, [http](Request req, Responder respond) {
    http->cancel(rid_arg(req.args));
    respond(Reply::ok(nullptr));
  });
}

}  // namespace swfw

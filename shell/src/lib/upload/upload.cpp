/*
 * Streams a local file to an HTTP storage address with libcurl and turns the outcome into success
 * or one message. The file is opened and measured first, then the URL is parsed and its scheme and
 * host checked before a transfer is set up. During the transfer one callback feeds file bytes and
 * another keeps the start of the reply; both work on locals of the upload function, which must
 * stay alive until the transfer returns. The status code and libcurl's own result then decide
 * together which message the caller gets.
 */
#include "upload.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "posix_io.hpp"
#include "upload_reply.hpp"

namespace sw {
namespace {

constexpr std::size_t kRefusalChars = 300;
constexpr std::size_t kKeptBody = 1 << 20;  // far more than 300 characters in any charset

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlStrDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlStr = std::unique_ptr<char, CurlStrDeleter>;

// The libcurl global setup is run once per process, since uploads may start on several threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the read callback needs, plus the errno it leaves behind for the code after the transfer.
struct Source {
  int fd;
  int read_errno = 0;
};

std::size_t read_chunk(char* buf, std::size_t size, std::size_t n, void* user) {
  auto* src = static_cast<Source*>(user);
  for (;;) {
    ssize_t got = ::read(src->fd, buf, size * n);
    // Zero is the end of the file, which libcurl also takes as the end of the body.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    src->read_errno = errno;
    return CURL_READFUNC_ABORT;
  }
}

// Reports the full length even when bytes are dropped, because a smaller number makes libcurl
// abort the transfer. With 1048570 bytes kept, a chunk of 16384 adds 6 and still returns 16384.
std::size_t keep_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* body = static_cast<std::string*>(user);
  std::size_t len = size * n;
  if (body->size() < kKeptBody) body->append(data, std::min(len, kKeptBody - body->size()));
  return len;
}

// An empty variable counts as unset, so an empty lower-case spelling falls through to the
// upper-case one.
const char* env_either(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if (!v || !*v) v = std::getenv(upper);
  return v && *v ? v : nullptr;
}

// libcurl skips an upper-case HTTP_PROXY on its own; the proxy is chosen here
// so that both spellings of every variable count.
void set_proxy(CURL* curl, const std::string& scheme) {
  const char* proxy =
      scheme == "https" ? env_either("https_proxy", "HTTPS_PROXY") : env_either("http_proxy", "HTTP_PROXY");
  if (!proxy) proxy = env_either("all_proxy", "ALL_PROXY");
  const char* no_proxy = env_either("no_proxy", "NO_PROXY");
  // An empty string, unlike a null pointer, stops libcurl from looking up the proxy variables
  // itself.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy ? proxy : "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy ? no_proxy : "");
}

// Refuses control characters other than tab, so a line break cannot end the header and begin
// another. Bytes from 0x80 up are allowed, and so is an empty value.
bool header_value_ok(const std::string& v) {
  return std::all_of(v.begin(), v.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

// The same reach as the page's HTTP scope: https anywhere, plain http only on this machine.
bool destination_allowed(const std::string& scheme, const std::string& host) {
  if (scheme == "https") return true;
  return scheme == "http" && (host == "localhost" || host == "127.0.0.1");
}

}  // namespace

std::expected<void, std::string> upload_body(const std::string& path, const std::string& url,
                                             const std::string& content_type) {
  auto fd = open_file(path, O_RDONLY);
  if (!fd) return std::unexpected("open " + path + ": " + fd.error());
  struct stat st {};
  // Measured on the open descriptor, so the size belongs to the very file that is streamed even if
  // the path is replaced meanwhile.
  if (::fstat(fd->get(), &st) != 0) return std::unexpected("stat " + path + ": " + errno_text(errno));
  const auto size = static_cast<curl_off_t>(st.st_size);

  // Messages name the path but never the URL: they end up in reports and logs.
  auto fail = [&](const std::string& why) { return std::unexpected("upload " + path + ": " + why); };

  global_init();
  std::unique_ptr<CURLU, CurlUrlDeleter> target(curl_url());
  if (!target) return fail("out of memory");
  if (CURLUcode rc = curl_url_set(target.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return fail(std::string("bad URL: ") + curl_url_strerror(rc));
  char* raw = nullptr;
  curl_url_get(target.get(), CURLUPART_SCHEME, &raw, 0);
  CurlStr scheme(raw);
  raw = nullptr;
  curl_url_get(target.get(), CURLUPART_HOST, &raw, 0);
  CurlStr host(raw);
  // A part that could not be read leaves a null pointer and so an empty string, which the
  // destination check refuses when it is the scheme.
  std::string scheme_s = scheme ? scheme.get() : "";
  std::string host_s = host ? host.get() : "";
  for (auto& c : host_s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!destination_allowed(scheme_s, host_s))
    return fail("only https addresses, localhost and 127.0.0.1 may receive uploads");
  if (!header_value_ok(content_type)) return fail("the content type is not a valid header value");

  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not be created");
  curl_slist* list = nullptr;
  // "Name;" is how libcurl sends a header with an empty value.
  std::string type_header = content_type.empty() ? "Content-Type;" : "Content-Type: " + content_type;
  list = curl_slist_append(list, type_header.c_str());
  // A header name with no value removes the "Expect: 100-continue" that libcurl may add to
  // uploads.
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(list);
  if (!headers) return fail("out of memory");

  Source src{fd->get()};
  std::string body;
  CURL* c = curl.get();
  // The transfer uses the same parsed URL that was checked above, so the two cannot disagree about
  // the host. The handle must outlive the transfer.
  curl_easy_setopt(c, CURLOPT_CURLU, target.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);  // fewer system calls, still a flat footprint
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, size);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_chunk);
  curl_easy_setopt(c, CURLOPT_READDATA, &src);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  set_proxy(c, scheme_s);

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed by default and are not enabled here, so a 3xx answer ends up as a
  // refusal.
  const bool success = status >= 200 && status <= 299;
  if (rc != CURLE_OK) {
    // Checked first, because libcurl would describe the stopped callback and not the reason the
    // read failed.
    if (src.read_errno) return fail("reading the file failed: " + errno_text(src.read_errno));
    // A refusal whose body could not be read is still a refusal, with no text.
    // A 2xx is only trusted when the whole exchange completed.
    if (status == 0 || success) return fail(curl_easy_strerror(rc));
    return std::unexpected("storage refused the upload (" + status_text(status) + "): ");
  }
  if (success) return {};
  const char* type = nullptr;
  // The string belongs to the curl handle and stays null when the reply has no Content-Type.
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  // Decoding comes before cutting, so the limit counts characters and not bytes of the original
  // charset.
  std::string text = first_code_points(decode_body(body, type ? type : ""), kRefusalChars);
  return std::unexpected("storage refused the upload (" + status_text(status) + "): " + text);
}

}  // namespace sw

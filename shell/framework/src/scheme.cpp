// The app scheme: page files from the embedded table, and the IPC endpoint.
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "main_thread.hpp"
#include "runtime.hpp"
#include "swfw/assets.hpp"
#include "swfw/ipc.hpp"

namespace swfw {
namespace {

// Answers one request in full, with body, status and headers. An empty allow_origin leaves out the
// CORS headers. IPC replies pass no_store so that they are not cached, while page files are sent
// without it.
void finish(WebKitURISchemeRequest* request, int status, const std::string& type, const std::string& body,
            const std::string& allow_origin, bool no_store) {
  // g_bytes_new copies the body, so the stream can still be read after the caller's string is
  // gone.
  GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Content-Type must also be a header, or the page's Response has none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Text and JSON get a charset: "text/html" becomes "text/html; charset=utf-8", while "image/png"
  // stays as it is.
  std::string header_type = type;
  if (type.starts_with("text/") || type == "application/json") header_type += "; charset=utf-8";
  soup_message_headers_append(headers, "Content-Type", header_type.c_str());
  if (!allow_origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
    // The allowed origin depends on the request's Origin header, so a cache must not reuse this
    // response for another origin.
    soup_message_headers_append(headers, "Vary", "Origin");
  }
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One IPC call waiting for its reply. The request is finished exactly once, on
// the main thread; a responder dropped without a reply still answers.
struct Pending {
  GRef<WebKitURISchemeRequest> request;
  std::string allow_origin;
  std::string command;
  std::atomic<bool> done{false};

  void answer(Reply reply) {
    // The atomic exchange lets only the first caller through, on whichever thread it runs. A later
    // reply, or the one from the destructor, returns here without effect.
    if (done.exchange(true)) return;
    // The closure owns all it needs, since this Pending may be destroyed before the main loop runs
    // it.
    post_main([request = std::move(request), origin = allow_origin, reply = std::move(reply)] {
      auto encoded = encode_reply(reply);
      finish(request.get(), encoded.status, encoded.content_type, encoded.body, origin, true);
    });
  }
  ~Pending() { answer(Reply::fail(command + " ended without a reply")); }
};

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // A request without a body has no stream and gives an empty string.
  if (!stream) return body;
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  return body;
}

HeaderList request_headers(WebKitURISchemeRequest* request) {
  HeaderList list;
  if (auto* headers = webkit_uri_scheme_request_get_http_headers(request))
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<HeaderList*>(out)->emplace_back(name, value);
        },
        &list);
  return list;
}

}  // namespace

void Runtime::handle_scheme_request(WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with("app://localhost/") && uri != "app://localhost") {
    finish(request, 404, "text/plain", "unknown host in " + uri, "", false);
    return;
  }
  if (!path.starts_with(ipc_path_prefix)) {
    auto served = serve_asset(context_.assets, path);
    finish(request, served.status, served.content_type, served.body, "", false);
    return;
  }

  // IPC: only for the app's own pages, known by the page the view shows and the Origin it sends.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  HeaderList headers = request_headers(request);
  std::string origin;
  // Header names are compared without regard to case; if Origin appears twice, the last value
  // counts.
  for (auto& [name, value] : headers)
    if (g_ascii_strcasecmp(name.c_str(), "origin") == 0) origin = value;
  std::string allow_origin;
#ifdef SWFW_DEV_BUILD
  if (!origin.empty() && origin == dev_origin()) allow_origin = origin;
#endif
  bool own_origin = origin.empty() || origin == "app://localhost" || !allow_origin.empty();
  WindowEntry* entry = view ? find_view(view) : nullptr;
  if (!entry || !view_uri || !is_own_url(view_uri) || !own_origin) {
    finish(request, 403, "application/json", R"({"error":"IPC is answered only for the app's own pages"})",
           allow_origin, true);
    return;
  }

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto parsed = parse_ipc_request(path, method ? method : "GET", headers, read_body(request));
  if (!parsed) {
    auto encoded = encode_reply(Reply::fail(parsed.error()));
    finish(request, encoded.status, encoded.content_type, encoded.body, allow_origin, true);
    return;
  }
  Request req = std::move(*parsed);
  // The label comes from the window that owns the view and is set after parsing, so nothing in the
  // request can choose it.
  req.window_label = entry->label;

  // Shared by the copies of respond. When the last copy goes without having replied, ~Pending
  // sends a failure, so the page's call does not wait forever.
  auto pending = std::make_shared<Pending>();
  // Takes a reference of its own, because the reply can come after this function has returned.
  pending->request = GRef<WebKitURISchemeRequest>::retain(request);
  pending->allow_origin = allow_origin;
  pending->command = req.command;
  Responder respond = [pending](Reply reply) { pending->answer(std::move(reply)); };

  // Service commands go to the router and the others to the program's handler; both reply through
  // the same responder.
  if (ServiceRouter::is_service_command(req.command)) {
    router_.route(std::move(req), true, respond);
    return;
  }
  call_program(program_, *this, std::move(req), respond);
}

}  // namespace swfw

/*
 * Turns a page's POST to the IPC path into a Request, runs the program's handler on it and encodes
 * the Reply as a status, content type and body. Parsing reports a bad path, method or command name
 * as an error string, while a payload that is not JSON is kept as raw bytes. A handler's
 * exceptions become error replies.
 */
#include "swfw/ipc.hpp"

#include <exception>

namespace swfw {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// JSON text that never throws on invalid UTF-8 in strings.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// Fails on a cut-off or non-hex escape instead of keeping it as text: "%41" gives 4 * 16 + 1 = 65,
// "A", while "%4" gives nullopt.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::expected<Request, std::string> parse_ipc_request(std::string_view path, std::string_view method,
                                                      const HeaderList& headers, std::string body) {
  if (!path.starts_with(ipc_path_prefix)) return std::unexpected("not an IPC path: " + std::string(path));
  if (lower(method) != "post") return std::unexpected("IPC calls must use POST, not " + std::string(method));
  auto command = percent_decode(path.substr(ipc_path_prefix.size()));
  if (!command || command->empty()) return std::unexpected("invalid command name in " + std::string(path));

  Request req;
  req.command = std::move(*command);
  // Names are stored in lower case so that lookups need one spelling; of two that differ only in
  // case, the later value stays.
  for (auto& [name, value] : headers) req.headers[lower(name)] = value;

  // The payload is judged by the command that takes it, never here: a name
  // nobody offers is refused without a look at it.
  std::string type = lower(req.header("content-type").value_or(""));
  if (type.starts_with("application/json")) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return req;  // no arguments
    // With exceptions off, a parse failure comes back as a discarded value and falls through to
    // the raw bytes below.
    Json parsed = Json::parse(body, nullptr, false);
    if (!parsed.is_discarded()) {
      req.args = std::move(parsed);
      return req;
    }
  }
  // Not JSON, or text that does not parse as JSON: raw bytes.
  req.bytes = true;
  req.body = std::move(body);
  return req;
}

EncodedReply encode_reply(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Json:
      return {200, "application/json", dump(reply.json)};
    case Reply::Kind::Bytes:
      return {200, "application/octet-stream", reply.bytes};
    case Reply::Kind::Error:
      break;
  }
  return {400, "application/json", dump(Json{{"error", reply.error}})};
}

std::string unknown_command_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void call_program(const CommandHandler& program, AppHandle& app, Request req, Responder respond) {
  // Copied first, because req is moved into the program and the error messages still need the
  // name.
  std::string command = req.command;
  bool handled = false;
  try {
    // respond is not moved here, as the failure paths below still use it. An empty program counts
    // as not handled.
    handled = program && program(app, std::move(req), respond);
  } catch (const std::exception& e) {
    respond(Reply::fail(command + ": " + e.what()));
    return;
  }
  if (!handled) respond(Reply::fail(unknown_command_message(command)));
}

}  // namespace swfw

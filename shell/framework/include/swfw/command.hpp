#pragma once
// The IPC contract between the framework and the program's own command handler.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace swfw {

using Json = nlohmann::json;

class AppHandle;

// One call of `POST app://localhost/__ipc/<command>`.
struct Request {
  std::string command;                         // percent-decoded name after /__ipc/
  std::string window_label;                    // label of the calling window ("main", "panel-bin", ...)
  Json args = Json::object();                  // the JSON payload as sent (any JSON value); {} when raw
  std::string body;                            // the raw body bytes when it is not JSON
  bool bytes = false;                          // the payload is raw bytes, not JSON
  std::map<std::string, std::string> headers;  // names lower-cased, values exactly as sent

  std::optional<std::string> header(std::string_view name) const {
    std::string key(name);
    for (auto& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto it = headers.find(key);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// 200 + JSON, 200 + raw bytes, or 400 + {"error": message}.
struct Reply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  Json json;
  std::string bytes;
  std::string error;

  static Reply ok(Json value) {
    Reply r;
    r.kind = Kind::Json;
    r.json = std::move(value);
    return r;
  }
  static Reply raw(std::string data) {
    Reply r;
    r.kind = Kind::Bytes;
    r.bytes = std::move(data);
    return r;
  }
  static Reply fail(std::string message) {
    Reply r;
    r.kind = Kind::Error;
    r.error = std::move(message);
    return r;
  }
};

// Call exactly once, from any thread; the framework finishes the request on the GTK main thread.
using Responder = std::function<void(Reply)>;

// Returns false when the command is not one of the program's: the handler must
// then not answer, and the framework answers with its unknown-command refusal.
using CommandHandler = std::function<bool(AppHandle&, Request, Responder)>;

}  // namespace swfw

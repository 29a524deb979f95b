#pragma once
// The IPC wire format, apart from WebKit so it can be tested on its own.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swfw/command.hpp"

namespace swfw {

inline constexpr std::string_view ipc_path_prefix = "/__ipc/";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Percent-decodes `text`; nullopt when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text);

// Parses one IPC call from the request's path ("/__ipc/<command>"), method,
// headers and body. A JSON body (Content-Type application/json) becomes `args`
// whatever its shape; any other body, or one that does not parse, is kept raw.
std::expected<Request, std::string> parse_ipc_request(std::string_view path, std::string_view method,
                                                      const HeaderList& headers, std::string body);

struct EncodedReply {
  int status = 200;
  std::string content_type;
  std::string body;
};
EncodedReply encode_reply(const Reply& reply);

// The framework's answer to a command nobody offers: "Command <name> not found".
std::string unknown_command_message(std::string_view command);

// Hands one call to the program's command handler; a name it does not take is
// answered with the unknown-command refusal.
void call_program(const CommandHandler& program, AppHandle& app, Request req, Responder respond);

}  // namespace swfw

/*
 * Checks that the window may use an operation, then runs its registered handler and answers with a
 * failure reply when that throws.
 */
#include "swfw/service_router.hpp"

#include <exception>

#include "swfw/capability.hpp"
#include "swfw/ipc.hpp"

namespace swfw {

void ServiceRouter::route(Request req, bool own_page, Responder respond) const {
  // Kept as a separate string because the request is moved into the handler before the catch block
  // names the operation.
  std::string operation = req.command.substr(plugin_prefix.size());
  if (auto refusal = check_operation(*capability_, req.window_label, operation, own_page)) {
    respond(Reply::fail(*refusal));
    return;
  }
  auto it = ops_.find(operation);
  if (it == ops_.end()) {
    respond(Reply::fail(unknown_command_message(req.command)));
    return;
  }
  try {
    it->second(std::move(req), respond);
  } catch (const std::exception& e) {
    respond(Reply::fail(operation + ": " + e.what()));
  }
}

}  // namespace swfw

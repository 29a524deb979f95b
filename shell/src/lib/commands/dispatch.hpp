#pragma once
#include "swfw/app_handle.hpp"
#include "swfw/command.hpp"

namespace sw {

// The handler of the program's own commands. True when `req.command` is one of them.
bool dispatch_command(swfw::AppHandle& app, swfw::Request req, swfw::Responder respond);

}  // namespace sw

#include "dispatch.hpp"

namespace sw {

// The command table comes with the shell commands; until then nothing is ours.
bool dispatch_command(swfw::AppHandle&, swfw::Request, swfw::Responder) { return false; }

}  // namespace sw

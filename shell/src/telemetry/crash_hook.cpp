#include "crash_hook.hpp"

namespace sw {

void install_crash_hook(swfw::AppHandle&) {}

}  // namespace sw

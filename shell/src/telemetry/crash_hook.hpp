#pragma once
#include "swfw/app_handle.hpp"

namespace sw {

// The setup hook: installs the crash recorder once the application is up.
void install_crash_hook(swfw::AppHandle& app);

}  // namespace sw

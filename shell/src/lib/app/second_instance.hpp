#pragma once
#include <string>
#include <vector>

#include "swfw/app_handle.hpp"

namespace sw {

// A second launch handed over to this instance: a lone deep link among its
// arguments reaches the page as an event, then the main window comes forward.
// Nothing else is done with the arguments or the working directory.
void on_second_instance(swfw::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace sw

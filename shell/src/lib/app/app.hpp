#pragma once
#include <string>
#include <vector>

namespace sw {

// Assembles the desktop application around the embedded page and runs it until
// its last window closes. `argv` is main's, passed on to the framework (it reads
// --automation there). Returns the process exit code; start-up failures exit 101.
int run(std::vector<std::string> argv);

}  // namespace sw

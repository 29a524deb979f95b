#pragma once
// Where the framework reports a failure it caught and survived (a blocking
// task that threw), so the program can record it like any other.
#include <exception>

namespace swfw {

using FailureHook = void (*)(std::exception_ptr failure);

// Installs the hook for the whole process; nullptr removes it.
void set_failure_hook(FailureHook hook);

// Hands a caught failure to the hook, if one is installed.
void report_failure(std::exception_ptr failure);

}  // namespace swfw

#pragma once
// The crash recorder: every panic of the shell (an uncaught exception, a call of
// std::terminate, a fatal signal, or sw::panic) leaves one crash file in the
// telemetry store's "crashes" bucket, then the handler that was there before runs.
#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

#include "swfw/app_handle.hpp"

namespace sw {

// The setup hook. Installs nothing when the telemetry root cannot be resolved.
void install_crash_hook(swfw::AppHandle& app);

// An unrecoverable error raised with sw::panic; its crash file is already written.
class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::source_location where) : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// Writes the crash file of a failure the program survives (nothing when the
// recorder is not installed).
void record_panic(const std::string& message, std::source_location where = std::source_location::current());

// Records a failure caught at `where` and survived: an exception's text, or
// "panic" for a thrown value that is not one; a Panic was recorded where raised.
void record_caught(std::exception_ptr failure, std::source_location where = std::source_location::current());

// Records the panic at its site (so a caught one still leaves a file) and throws Panic.
[[noreturn]] void panic(const std::string& message, std::source_location where = std::source_location::current());

}  // namespace sw

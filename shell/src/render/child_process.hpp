#pragma once
// Starting a program with an argument vector (never a shell), with one of its
// output streams piped back and everything else connected to /dev/null.
#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "posix_io.hpp"

namespace sw {

enum class Capture { standard_output, standard_error };

struct Child {
  pid_t pid = -1;
  UniqueFd captured;  // read end of the captured stream
};

// The system's error text on failure.
std::expected<Child, std::string> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                              Capture capture);

// The exit code, or the signal number when the child ended by a signal.
std::expected<int, std::string> wait_child(pid_t pid);

// Reads at most `max` bytes; 0 at end of stream, -1 on a read error.
long read_some(int fd, char* buf, std::size_t max);

}  // namespace sw

#pragma once
// Starting a program with an argument vector (never a shell), with one of its
// output streams piped back and everything else connected to /dev/null.
#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace sw {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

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

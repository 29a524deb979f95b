#pragma once
// Small POSIX file helpers: an owning descriptor and error texts without a
// verb, so each command can put its own verb and path in front.
#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

namespace sw {

// The system's text for an errno value.
std::string errno_text(int err);

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; the error text when close reports one.
  std::expected<void, std::string> close();
  // Closes now, for callers with nothing to do about a failed close.
  void reset() { (void)close(); }

 private:
  int fd_ = -1;
};

// open(2) of a path taken from outside: a NUL inside would silently cut the
// path short, so such a path is refused instead.
std::expected<UniqueFd, std::string> open_file(const std::string& path, int flags, int mode = 0666);

// Writes every byte, retrying interrupted and partial writes.
std::expected<void, std::string> write_all(int fd, std::string_view data);

// Reads the whole file.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

// Same NUL rule for calls that take a path directly.
bool has_nul(std::string_view path);
inline constexpr const char* kNulPathText = "file name contained an unexpected NUL byte";

}  // namespace sw

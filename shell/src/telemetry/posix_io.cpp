/*
 * Wraps the POSIX file calls so that failures come back as the system's text and descriptors are
 * closed by their owner. Opening, reading and writing retry when a signal interrupts them;
 * read_whole_file builds on open_file and lets UniqueFd close on every return.
 */
#include "posix_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace sw {

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r returns the text, maybe not in buf.
  return std::string(strerror_r(err, buf, sizeof buf));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> UniqueFd::close() {
  // Ownership is given up first, so the destructor can't close the same number again. EINTR counts
  // as closed: Linux has already freed the descriptor, and a retry could hit one opened since.
  int fd = release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return std::unexpected(errno_text(errno));
  return {};
}

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::expected<UniqueFd, std::string> open_file(const std::string& path, int flags, int mode) {
  if (has_nul(path)) return std::unexpected(std::string(kNulPathText));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno_text(errno));
  return UniqueFd(fd);
}

std::expected<void, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) return std::unexpected(errno_text(EIO));  // no progress
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  auto fd = open_file(path, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd->get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // What was read so far is dropped, so callers never get a partial file.
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace sw

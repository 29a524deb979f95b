/*
 * Reads byte ranges from files, keeping descriptors open between calls, and reports file sizes.
 * read_range finds or opens the path's handle, seeks and reads, all under one lock because the
 * file position belongs to the shared descriptor. stat_file works from the path and does not touch
 * the pool.
 */
#include "file_pool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace sw {
namespace {

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

}  // namespace

std::expected<std::string, std::string> FilePool::read_range(const std::string& path, std::uint64_t offset,
                                                             std::uint64_t len) {
  // Checked before the lock and the buffer: 67108864 bytes pass, 67108865 are refused.
  if (len > kReadCap)
    return std::unexpected("read_range: " + std::to_string(len) + " bytes exceeds the " + std::to_string(kReadCap) +
                           " cap");
  auto guard = mu_.lock();
  if (!guard) return std::unexpected(std::string(kPoisoned));

  auto it = handles_.find(path);
  if (it == handles_.end()) {
    // Any entry makes room: cheap, not least-recently-used.
    if (handles_.size() >= kCapacity) handles_.erase(handles_.begin());
    auto fd = open_file(path, O_RDONLY);
    if (!fd) return std::unexpected("open " + path + ": " + fd.error());
    it = handles_.emplace(path, std::move(*fd)).first;
  }
  const int fd = it->second.get();

  // off_t is signed, so a larger offset would not survive the cast. It is refused before lseek
  // runs, which is why EINVAL is supplied in place of errno.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    int err = offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ? EINVAL : errno;
    return std::unexpected("seek " + path + "@" + std::to_string(offset) + ": " + errno_text(err));
  }

  std::string buf(static_cast<std::size_t>(len), '\0');
  std::size_t got = 0;
  // read may return less than asked, so the loop continues until the buffer is full or the file
  // ends. With 10 bytes left and a len of 16, got stops at 10 and the buffer shrinks to that.
  while (got < buf.size()) {
    ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("read " + path + ": " + errno_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  buf.resize(got);
  return buf;
}

std::expected<void, std::string> FilePool::close(const std::string& path) {
  auto guard = mu_.lock();
  if (!guard) return std::unexpected(std::string(kPoisoned));
  handles_.erase(path);
  return {};
}

std::size_t FilePool::open_handles() {
  auto guard = mu_.lock();
  return handles_.size();
}

std::expected<std::uint64_t, std::string> stat_file(const std::string& path) {
  struct stat st {};
  // c_str() is read only up to the first NUL, so stat would look at a shorter name.
  if (has_nul(path)) return std::unexpected("stat " + path + ": " + kNulPathText);
  if (::stat(path.c_str(), &st) != 0) return std::unexpected("stat " + path + ": " + errno_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace sw

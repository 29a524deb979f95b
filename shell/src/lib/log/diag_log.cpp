/*
 * Appends lines to a log file in the application's log directory and reads back its tail. Writing
 * and reading both get the path from the same helper, which creates the directory first, so either
 * may be the first call. No file stays open between calls; the size check for rotation runs before
 * a line is added, so the log can pass the limit by one line.
 */
#include "diag_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "posix_io.hpp"
#include "utf8.hpp"

namespace fs = std::filesystem;

namespace sw {

std::expected<fs::path, std::string> log_path(const swfw::AppHandle& app) {
  const fs::path& dir = app.paths().log_dir;
  if (dir.empty()) return std::unexpected(std::string("the log directory is unknown"));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("create " + utf8_lossy(dir.native()) + ": " + ec.message());
  return dir / "splicewright.log";
}

std::expected<void, std::string> diag_log(const swfw::AppHandle& app, std::string_view line) {
  auto path = log_path(app);
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kLogRotateAt) {
    fs::path old = *path;
    // Gives "splicewright.log.old"; the rename replaces an earlier file of that name.
    old.replace_extension("log.old");
    ::rename(path->c_str(), old.c_str());  // a failure only means no rotation this time
  }
  auto fd = open_file(path->native(), O_WRONLY | O_APPEND | O_CREAT);
  if (!fd) return std::unexpected("open " + utf8_lossy(path->native()) + ": " + fd.error());
  if (auto w = write_all(fd->get(), line); !w) return std::unexpected(w.error());
  if (auto w = write_all(fd->get(), "\n"); !w) return std::unexpected(w.error());
  return fd->close();
}

std::expected<swfw::Json, std::string> diag_read(const swfw::AppHandle& app, std::uint64_t max_bytes) {
  auto path = log_path(app);
  if (!path) return std::unexpected(path.error());
  // A log that cannot be read counts as empty text, not as an error.
  std::string content = read_whole_file(path->native()).value_or(std::string());
  // With 10 bytes and a limit of 4, reading starts at offset 6.
  std::size_t start = content.size() >= max_bytes ? content.size() - static_cast<std::size_t>(max_bytes) : 0;
  return swfw::Json::array({utf8_lossy(path->native()), utf8_lossy(std::string_view(content).substr(start))});
}

}  // namespace sw

// The render's private scratch folder and how many segment workers it runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "pipeline.hpp"

namespace sw {

namespace fs = std::filesystem;

namespace {
std::atomic<std::uint64_t> scratch_counter{0};
}

std::expected<fs::path, std::string> make_scratch_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path root = tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
  std::error_code ec;
  fs::create_directories(root, ec);  // a failure shows in the mkdir below
  fs::path dir;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::uint64_t n = scratch_counter.fetch_add(1);
    dir = root / ("wrenly-render-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    // mkdir fails on any existing entry, a planted link included; such a name is skipped.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      ::chmod(dir.c_str(), 0700);
      return dir;
    }
    if (errno != EEXIST) return std::unexpected("create " + dir.string() + ": " + std::strerror(errno));
  }
  return std::unexpected("create " + dir.string() + ": " + std::strerror(EEXIST));
}

unsigned worker_count(unsigned p) {
  const unsigned m = p == 0 ? 2 : p / 2;
  return std::clamp(m, 1u, 4u);
}

}  // namespace sw

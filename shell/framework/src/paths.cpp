// The per-user data, cache and log folders and the resource folder beside the executable.
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "runtime.hpp"

namespace swfw {
namespace {

std::filesystem::path env_dir(const char* name, const char* fallback_under_home) {
  const char* value = std::getenv(name);
  // A relative, empty or unset variable is ignored in favour of the home folder.
  if (value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? home : g_get_home_dir();
  return base / fallback_under_home;
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, the working directory stands in for the executable's folder.
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

}  // namespace

// With HOME=/home/u, no XDG variables and identifier "app", logs go to
// /home/u/.local/share/app/logs and the cache to /home/u/.cache/app. Local and roaming data share
// one folder.
Paths paths_for(std::string_view identifier) {
  Paths p;
  p.local_data = env_dir("XDG_DATA_HOME", ".local/share") / identifier;
  p.roaming_data = p.local_data;
  p.log_dir = p.local_data / "logs";
  p.cache_dir = env_dir("XDG_CACHE_HOME", ".cache") / identifier;
  p.executable_dir = executable_dir();
  p.resource_dir = p.executable_dir;
  return p;
}

}  // namespace swfw

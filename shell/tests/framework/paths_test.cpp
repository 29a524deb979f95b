/*
 * Checks that an application's directories follow HOME and the XDG variables, and fall back to the
 * home directory when a variable is unset or relative. The test changes the environment of the
 * whole process through a helper whose destructor restores it, so each call to paths_for sees the
 * values set just before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "swfw/app_handle.hpp"

using namespace swfw;

namespace {

// Sets environment variables for one test and puts the old values back.
class Env {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // An absent variable is saved as nullopt, apart from an empty value, so that the destructor
    // can unset it again.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    // Undone newest first: a variable set twice, as XDG_DATA_HOME is below, must end with its
    // oldest saved value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(Paths, FollowTheXdgDirectories) {
  Env env;
  env.set("HOME", "/home/ed");
  env.set("XDG_DATA_HOME", "/data");
  env.set("XDG_CACHE_HOME", "/cache");
  Paths p = paths_for("com.larkspurworks.splicewright");
  EXPECT_EQ(p.local_data, "/data/com.larkspurworks.splicewright");
  EXPECT_EQ(p.roaming_data, p.local_data);
  EXPECT_EQ(p.log_dir, "/data/com.larkspurworks.splicewright/logs");
  EXPECT_EQ(p.cache_dir, "/cache/com.larkspurworks.splicewright");
  EXPECT_EQ(p.resource_dir, p.executable_dir);
  EXPECT_TRUE(std::filesystem::exists(p.executable_dir / "test_framework"));

  // Unset, or relative as the XDG rules say to ignore: under the home directory.
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CACHE_HOME", "relative/cache");
  p = paths_for("id");
  EXPECT_EQ(p.local_data, "/home/ed/.local/share/id");
  EXPECT_EQ(p.cache_dir, "/home/ed/.cache/id");
}

/*
 * Checks the feature overrides and the painting environment against the WebKit library that this
 * process has loaded. Feature identifiers are compared with the list WebKit reports, while
 * environment names and values are searched for in the bytes of the library file. The later tests
 * change the CPU affinity and environment variables of the process itself, so they restore the
 * affinity and unset the variables at the end.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "webview_features.hpp"

using namespace swfw;

// A misspelt identifier matches no feature and silently changes nothing.
TEST(WebviewFeatures, EveryOverrideNamesAFeatureOfThisWebKit) {
  std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(webkit_settings_get_all_features(),
                                                                                    &webkit_feature_list_unref);
  std::set<std::string> ids;
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i)
    ids.insert(webkit_feature_get_identifier(webkit_feature_list_get(features.get(), i)));
  for (const auto& [name, on] : kFeatureOverrides) EXPECT_TRUE(ids.count(std::string(name))) << name;
}

TEST(WebviewFeatures, OverridesAndDefaults) {
  EXPECT_EQ(feature_override("WebCodecsVideo"), true);
  EXPECT_EQ(feature_override("AsyncOverflowScrolling"), false);
  EXPECT_EQ(feature_override("UseDamagingInformationForCompositing"), true);
  EXPECT_EQ(feature_override("AsyncOverflowScrollingEnabled"), std::nullopt);
  EXPECT_EQ(feature_override("WebGL"), std::nullopt);
}

// The painting knobs are read by name from the environment: a name or value
// this WebKit does not know changes nothing, so both must be in its library.
TEST(WebviewFeatures, PaintingEnvironmentNamesWhatThisWebKitReads) {
  Dl_info info{};
  // dladdr finds the loaded object that contains this function, so the file read below is the
  // library in use and not another installed copy.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&webkit_settings_new), &info), 0);
  std::ifstream library(info.dli_fname, std::ios::binary);
  ASSERT_TRUE(library) << info.dli_fname;
  const std::string bytes((std::istreambuf_iterator<char>(library)), std::istreambuf_iterator<char>());
  for (const auto& [name, value] : kPaintingEnvironment) {
    // The added zero byte makes the match stop where the C string stops, so a name that is just
    // the beginning of a longer one is not found.
    EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name;
    EXPECT_NE(bytes.find(std::string(value) + '\0'), std::string::npos) << value;
  }
  EXPECT_NE(bytes.find(std::string(kCpuPaintingThreadsVariable) + '\0'), std::string::npos);
}

TEST(WebviewFeatures, CpuPaintingThreadsFollowTheCoresUpToEight) {
  // The count follows the cores up to 8, so 64 cores still give 8 threads. A core count of 0 gives
  // 8 as well, and not zero threads.
  const std::pair<unsigned, unsigned> cases[] = {{1, 1}, {2, 2}, {7, 7}, {8, 8}, {64, 8}, {0, 8}};
  for (const auto& [cores, threads] : cases) EXPECT_EQ(cpu_painting_threads(cores), threads) << cores << " cores";
}

// Pinned to one core (as `taskset -c 0` would), the program paints with one thread.
TEST(WebviewFeatures, CpuPaintingThreadsAreSetForTheCoresThisProcessMayUse) {
  const std::string key(kCpuPaintingThreadsVariable);
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // Core 0 may be outside the set this process is allowed, so the first core of its own set is
  // used.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_cores(), 1u);
  // Has to be absent here, because a value already present would be kept and the core count would
  // not show.
  g_unsetenv(key.c_str());
  apply_painting_environment();
  EXPECT_STREQ(g_getenv(key.c_str()), "1");
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  // A value set beforehand wins: 3 stays, whatever the number of usable cores.
  g_setenv(key.c_str(), "3", TRUE);
  apply_painting_environment();
  EXPECT_STREQ(g_getenv(key.c_str()), "3");
  g_unsetenv(key.c_str());
}

TEST(WebviewFeatures, PaintingEnvironmentKeepsWhatTheUserSet) {
  const auto& [name, value] = kPaintingEnvironment[0];
  const std::string key(name);
  g_unsetenv(key.c_str());
  apply_painting_environment();
  EXPECT_STREQ(g_getenv(key.c_str()), std::string(value).c_str());
  g_setenv(key.c_str(), "GPUAffineRendering", TRUE);
  apply_painting_environment();
  EXPECT_STREQ(g_getenv(key.c_str()), "GPUAffineRendering");
  g_unsetenv(key.c_str());
}

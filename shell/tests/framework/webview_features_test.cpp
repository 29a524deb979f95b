#include <gtest/gtest.h>

#include <dlfcn.h>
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
  std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(
      webkit_settings_get_all_features(), &webkit_feature_list_unref);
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
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&webkit_settings_new), &info), 0);
  std::ifstream library(info.dli_fname, std::ios::binary);
  ASSERT_TRUE(library) << info.dli_fname;
  const std::string bytes((std::istreambuf_iterator<char>(library)), std::istreambuf_iterator<char>());
  for (const auto& [name, value] : kPaintingEnvironment) {
    EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name;
    // A count is a number; a strategy is a word the library spells out.
    if (value.find_first_not_of("0123456789") != std::string_view::npos)
      EXPECT_NE(bytes.find(std::string(value) + '\0'), std::string::npos) << value;
  }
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

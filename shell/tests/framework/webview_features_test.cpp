#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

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
  EXPECT_EQ(feature_override("AsyncOverflowScrollingEnabled"), std::nullopt);
  EXPECT_EQ(feature_override("WebGL"), std::nullopt);
}

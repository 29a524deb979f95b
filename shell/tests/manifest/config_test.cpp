#include <gtest/gtest.h>

#include <algorithm>

#include "application_context.hpp"

namespace {

TEST(ApplicationConfig, IdentityAndSources) {
  auto c = sw::application_config();
  EXPECT_EQ(c.product_name, "Splicewright");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "com.larkspurworks.splicewright");
  EXPECT_EQ(c.dev_url, "http://localhost:5183/");
  EXPECT_EQ(c.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                               "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"lwkwrenly"});
}

TEST(ApplicationConfig, OnlyTheMainWindowWithItsSettings) {
  auto c = sw::application_config();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Splicewright");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1080);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_TRUE(w.create_at_startup);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.centered);
  EXPECT_FALSE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focused);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.file_drop);
  EXPECT_FALSE(w.zoom_hotkeys);
}

TEST(ApplicationConfig, PackageIdentity) {
  auto p = sw::package_identity();
  EXPECT_EQ(p.name, "Splicewright");
  EXPECT_EQ(std::tie(p.major, p.minor, p.patch), std::make_tuple(1, 0, 0));
  EXPECT_EQ(p.description, "Splicewright — the LWK NLE desktop shell");
  EXPECT_EQ(p.crate_name, "splicewright");
  EXPECT_FALSE(p.authors.empty());
}

TEST(ApplicationConfig, DefaultIconIsA32PixelRgbaImage) {
  auto icon = sw::default_window_icon();
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "corners are transparent";
  EXPECT_EQ(alpha(16, 16), 255);
  // The play mark differs from the tile around it.
  auto red = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_NE(red(14, 16), red(5, 16));
}

TEST(ApplicationConfig, ContextCarriesThePageFilesItWasGiven) {
  swfw::Assets files;
  files.files.push_back({"/index.html", "text/html", "xyz", 3});
  auto ctx = sw::build_application_context(files);
  ASSERT_NE(ctx.assets.find("/index.html"), nullptr);
  EXPECT_EQ(ctx.assets.files.size(), 1u);
  EXPECT_EQ(ctx.config.product_name, "Splicewright");
  // The catalogue's 107 operations and the secret service's two.
  EXPECT_EQ(ctx.capability.operations.size(), 107u + 2u);
  EXPECT_EQ(ctx.default_icon.rgba.size(), 4096u);
}

}  // namespace

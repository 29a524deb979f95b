#include <gtest/gtest.h>

#include "swfw/deep_link.hpp"

using namespace swfw;

TEST(DeepLink, OnlyOneLinkOfTheSchemeCounts) {
  const std::vector<std::string> schemes{"lwkwrenly"};
  const std::string exe = "/opt/splicewright/splicewright";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{exe}, std::nullopt},
      {{exe, "lwkwrenly://auth/callback?code=abc123"}, "lwkwrenly://auth/callback?code=abc123"},
      {{exe, "lwkwrenly://auth?code=abc", "--verbose"}, std::nullopt},
      {{exe, "https://example.com/?code=abc"}, std::nullopt},
      {{exe, "LWKWRENLY://Auth?code=X"}, "lwkwrenly://Auth?code=X"},
      {{exe, "LwkWrenly:handoff?code=1"}, "lwkwrenly:handoff?code=1"},
      {{exe, "/home/me/clip.mp4"}, std::nullopt},
      {{exe, "clip.mp4"}, std::nullopt},
      {{exe, ""}, std::nullopt},
      {{exe, "lwkwrenly-x://a"}, std::nullopt},
      // The parser's normalisation shows in the link handed on.
      {{exe, "  lwkwrenly://auth/a/../cb?code=a b#frag ment\n"}, "lwkwrenly://auth/cb?code=a%20b#frag%20ment"},
      {{exe, "lwkwrenly://bad host/?code=1"}, std::nullopt},
      {{exe, "lwkwrenly://auth:99999/"}, std::nullopt},
  };
  for (auto& c : cases) {
    std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(deep_link_in_args(c.args, schemes), c.link) << shown;
  }
  EXPECT_EQ(deep_link_in_args({exe, "lwkwrenly://auth?code=1"}, {}), std::nullopt);
}

TEST(DeepLink, NormalizeUrl) {
  EXPECT_EQ(normalize_url("HTTPS://Example.COM:443/a/./b/../c?q=1"), "https://example.com/a/c?q=1");
  EXPECT_EQ(normalize_url("http://localhost:5183"), "http://localhost:5183/");
  EXPECT_EQ(normalize_url("mailto:me@example.com"), "mailto:me@example.com");
  EXPECT_EQ(normalize_url("lwkwrenly://auth/%7Bx%7D/{y}"), "lwkwrenly://auth/%7Bx%7D/%7By%7D");
  EXPECT_EQ(normalize_url("lwkwrenly://auth/\xc3\xa9"), "lwkwrenly://auth/%C3%A9");
  EXPECT_EQ(normalize_url("1abc:x"), std::nullopt);
  EXPECT_EQ(normalize_url("no scheme here"), std::nullopt);
  EXPECT_EQ(normalize_url("http:/nohost"), std::nullopt);
}

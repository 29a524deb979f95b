/*
 * Feeds tables of picked strings to adopt_picked_file, which answers either a local path or an
 * error text. The first table fixes what is accepted and how it is converted, the second what is
 * refused and with which exact message. A last test covers the list of null bookmarks.
 */
#include <gtest/gtest.h>

#include "picked_file.hpp"

namespace {

TEST(AdoptPickedFile, PathsAndLocalUrls) {
  struct Case {
    const char* picked;
    const char* path;
  };
  const Case cases[] = {
      // Not URLs: answered unchanged.
      {"/media/clip.mp4", "/media/clip.mp4"},
      {"rel/../a b.mp4", "rel/../a b.mp4"},
      {"file", "file"},
      {"", ""},
      {"FILE:///footage/a.mp4", "FILE:///footage/a.mp4"},
      {"File:///footage/a.mp4", "File:///footage/a.mp4"},
      // Local URLs.
      {"file:///footage/a.mp4", "/footage/a.mp4"},
      {"file:///Media/My%20Clip.mp4", "/Media/My Clip.mp4"},
      {"file://localhost/footage/a.mp4", "/footage/a.mp4"},
      {"file://LOCALHOST/footage/a.mp4", "/footage/a.mp4"},
      {"file:///caf%C3%A9/%e2%82%ac.mov", "/caf\xC3\xA9/\xE2\x82\xAC.mov"},
      {"file:///footage/x/../a.mp4", "/footage/a.mp4"},
      {"file:///footage/./a.mp4?x=1#frag", "/footage/a.mp4"},
      {"file:/footage/a.mp4", "/footage/a.mp4"},
      {"file:///footage/a+b%2B.mp4", "/footage/a+b+.mp4"},
      {"file:///", "/"},
  };
  for (const auto& c : cases) {
    auto r = sw::adopt_picked_file(c.picked);
    ASSERT_TRUE(r) << c.picked << ": " << r.error();
    EXPECT_EQ(*r, c.path) << c.picked;
  }
}

TEST(AdoptPickedFile, UrlsThatAreNotLocalPaths) {
  struct Case {
    const char* picked;
    const char* message;
  };
  // The first four are well-formed URLs that give no local path: a foreign host, a byte that is
  // not UTF-8, or an encoded NUL. The others fail while the host is parsed, so their message
  // carries the parser's reason.
  const Case cases[] = {
      {"file://server/share/clip.mp4", "picked file is not on this device: file://server/share/clip.mp4"},
      {"file://127.0.0.1/footage/a.mp4", "picked file is not on this device: file://127.0.0.1/footage/a.mp4"},
      {"file:///footage/%FF.mp4", "picked file is not on this device: file:///footage/%FF.mp4"},
      {"file:///footage/a%00b", "picked file is not on this device: file:///footage/a%00b"},
      {"file://ho st/a", "picked file file://ho st/a: invalid domain character"},
      {"file://host:80/a", "picked file file://host:80/a: invalid domain character"},
      {"file://[::1/a", "picked file file://[::1/a: invalid IPv6 address"},
      {"file://1.2.3.999/a", "picked file file://1.2.3.999/a: invalid IPv4 address"},
  };
  for (const auto& c : cases) {
    auto r = sw::adopt_picked_file(c.picked);
    ASSERT_FALSE(r) << c.picked << " -> " << *r;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(Bookmarks, OneNullPerEntry) {
  // Only the number of entries counts, and no entries give an empty array rather than null.
  EXPECT_EQ(sw::null_bookmarks({}).dump(), "[]");
  EXPECT_EQ(sw::null_bookmarks({"a", "b"}).dump(), "[null,null]");
}

}  // namespace

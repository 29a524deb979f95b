/*
 * Pins down how UTF-8 checking, lossy repair and percent-decoding treat malformed input. Checker
 * and repair must split bad bytes alike, with a cut-off but so far valid prefix counting as one
 * sequence.
 */
#include <gtest/gtest.h>

#include "utf8.hpp"

namespace {

TEST(Utf8, DescribesTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    const char* description;  // nullptr: valid
  };
  // E2 82 could begin a three-byte character, so a following y makes 2 bad bytes; E0 80 already
  // fails at its second byte, so only 1 is bad.
  const Case cases[] = {
      {"", nullptr},
      {"plain", nullptr},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", nullptr},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xE2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x8Ex", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xF0\x9F\x8E", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto err = sw::utf8_check(c.bytes);
    if (!c.description) {
      EXPECT_FALSE(err) << c.bytes;
    } else {
      // Must stop the test on a missing error, as the next line dereferences err.
      ASSERT_TRUE(err) << c.description;
      EXPECT_EQ(err->describe(), c.description);
    }
  }
}

TEST(Utf8, LossyReplacesEachBadSequenceOnce) {
  // Split because b is a hex digit and would extend the FE escape.
  EXPECT_EQ(sw::utf8_lossy("a\xFF\xFE"
                           "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(sw::utf8_lossy("x\xE2\x82y"), "x\xEF\xBF\xBDy");
  // Continuation bytes without a lead byte are replaced one by one.
  EXPECT_EQ(sw::utf8_lossy("\x82\xAC!"), "\xEF\xBF\xBD\xEF\xBF\xBD!");
  EXPECT_EQ(sw::utf8_lossy("end\xF0\x9F"), "end\xEF\xBF\xBD");
}

TEST(PercentDecode, OnlyTwoHexDigitsAfterAPercent) {
  EXPECT_EQ(sw::percent_decode("a%20b%2fc%2F"), "a b/c/");
  EXPECT_EQ(sw::percent_decode("%"), "%");
  EXPECT_EQ(sw::percent_decode("%4"), "%4");
  EXPECT_EQ(sw::percent_decode("%zz%4g"), "%zz%4g");
  EXPECT_EQ(sw::percent_decode("a+b"), "a+b");
  // A bare "\0" literal would compare as an empty string.
  EXPECT_EQ(sw::percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace

/*
 * Checks the diagnostic log of a fake application: lines are appended with a line feed, a file
 * past the size limit is moved to an .old copy, and diag_read returns the log's path with the tail
 * of its text. Each test makes its own FakeApp, whose paths decide where the files go.
 */
#include <gtest/gtest.h>

#include "diag_log.hpp"
#include "fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using sw::test::FakeApp;
using sw::test::read_bytes;

fs::path log_file(const FakeApp& app) { return app.paths().log_dir / "splicewright.log"; }

TEST(DiagLog, AppendsLinesAndCreatesTheFolder) {
  FakeApp app;
  ASSERT_FALSE(fs::exists(app.paths().log_dir));
  ASSERT_TRUE(sw::diag_log(app, "first [tag] line"));
  ASSERT_TRUE(sw::diag_log(app, ""));
  ASSERT_TRUE(sw::diag_log(app, "two\nlines"));
  EXPECT_EQ(read_bytes(log_file(app)), "first [tag] line\n\ntwo\nlines\n");
}

TEST(DiagLog, RotatesOnlyPastOneMebibyte) {
  // The size is judged before the new line is added: a file of exactly 1,048,576 bytes still grows
  // by the five bytes of "next" and its line feed, while one byte more causes the move.
  for (std::size_t size : {1'048'576u, 1'048'577u}) {
    FakeApp app;
    ASSERT_TRUE(sw::log_path(app));
    fs::path old = app.paths().log_dir / "splicewright.log.old";
    sw::test::write_bytes(old, "older generation");
    const std::string full(size, 'x');
    sw::test::write_bytes(log_file(app), full);
    ASSERT_TRUE(sw::diag_log(app, "next"));
    if (size == 1'048'576u) {
      EXPECT_EQ(fs::file_size(log_file(app)), size + 5);
      EXPECT_EQ(read_bytes(old), "older generation");
    } else {
      EXPECT_EQ(read_bytes(log_file(app)), "next\n");
      EXPECT_EQ(read_bytes(old), full);  // replaced the previous one
    }
  }
}

TEST(DiagLog, OpenFailureNamesThePath) {
  FakeApp app;
  // Called to create the log folder, since create_directory below makes a single level.
  ASSERT_TRUE(sw::log_path(app));
  fs::create_directory(log_file(app));  // a folder where the file should be
  auto r = sw::diag_log(app, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "open " + log_file(app).string() + ": Is a directory");

  FakeApp blocked;
  // A plain file in place of a parent folder makes creating the log folder fail, so the error
  // names that folder and not the log file.
  sw::test::write_bytes(blocked.paths().log_dir.parent_path() / "file", "");
  blocked.mutable_paths().log_dir = blocked.paths().log_dir.parent_path() / "file" / "logs";
  auto c = sw::diag_log(blocked, "x");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "create " + blocked.paths().log_dir.string() + ": Not a directory");
}

TEST(DiagRead, Tails) {
  FakeApp app;
  // Reading before anything is logged is no error: it gives the path with an empty tail, and
  // creates the folder.
  auto before = sw::diag_read(app, 100);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->dump(), swfw::Json::array({log_file(app).string(), ""}).dump());
  EXPECT_TRUE(fs::is_directory(app.paths().log_dir));

  ASSERT_TRUE(sw::diag_log(app, "caf\xC3\xA9 \xE2\x82\xAC"));  // 10 bytes + LF
  struct Case {
    std::uint64_t max;
    std::string tail;
  };
  // The limit counts bytes, not characters. Four bytes hold the euro sign and the line feed; three
  // cut the sign and leave two stray bytes, each replaced on its own.
  const Case cases[] = {
      {0, ""},
      {1, "\n"},
      {4, "\xE2\x82\xAC\n"},
      {3, "\xEF\xBF\xBD\xEF\xBF\xBD\n"},  // one replacement per cut byte
      {100, "caf\xC3\xA9 \xE2\x82\xAC\n"},
      {UINT64_MAX, "caf\xC3\xA9 \xE2\x82\xAC\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(sw::diag_read(app, c.max).value()[1], c.tail) << c.max;
}

TEST(DiagRead, InvalidBytesBecomeReplacementCharacters) {
  FakeApp app;
  ASSERT_TRUE(sw::diag_log(app,
                           "a\xFF"
                           "b\xC3"));
  // 0xFF never occurs in UTF-8, and 0xC3 starts a two-byte sequence that the line feed breaks off.
  // Each becomes one replacement character, and the text around them survives.
  EXPECT_EQ(sw::diag_read(app, 100).value()[1],
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\n");
}

}  // namespace

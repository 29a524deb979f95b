/*
 * Tests the store that keeps telemetry entries as files, one folder per bucket and one "<id>.json"
 * per entry, and the identity read from the system. Entries are put, then taken, which returns and
 * deletes them, or removed singly. The tests look both at the returned values and at the folder
 * itself, and some plant files directly to reach states that put cannot produce. Because the root
 * is shared within the process, a test clears its bucket before using it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "../lib/fake_app.hpp"
#include "telemetry_store.hpp"

namespace {

namespace fs = std::filesystem;
using sw::test::FakeApp;
using sw::test::read_bytes;
using sw::test::write_bytes;

// The telemetry root is one per process: each test empties its bucket first.
fs::path bucket_dir(const FakeApp& app, const std::string& bucket) {
  fs::path dir = sw::telemetry_dir(app).value() / bucket;
  std::error_code ec;
  // Returns the path of a folder that no longer exists; tests that plant files create it again
  // themselves.
  fs::remove_all(dir, ec);
  return dir;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TelemetryStore, RootIsUnderTheRoamingFolder) {
  FakeApp app;
  EXPECT_EQ(sw::telemetry_dir(app).value(), app.paths().roaming_data / "telemetry");
}

TEST(TelemetryStore, BucketAndIdRules) {
  FakeApp app;
  bucket_dir(app, "flights");
  // 80 characters is the longest id accepted and 81 the first refused.
  const std::string id80(80, 'a');
  const std::string id81(81, 'a');
  EXPECT_TRUE(sw::telemetry_put(app, "flights", id80, "x"));
  EXPECT_TRUE(sw::telemetry_put(app, "flights", "AZaz09-_", "x"));
  struct Case {
    std::string bucket, id, message;
  };
  const Case cases[] = {
      {"Queue", "a", "unknown telemetry bucket Queue"},
      {"", "a", "unknown telemetry bucket "},
      {"queue ", "a", "unknown telemetry bucket queue "},
      {"flights", id81, "bad telemetry id \"" + id81 + "\""},
      {"flights", "", "bad telemetry id \"\""},
      {"flights", "a.b", "bad telemetry id \"a.b\""},
      {"flights", "a/b", "bad telemetry id \"a/b\""},
      {"flights", "a b", "bad telemetry id \"a b\""},
      {"flights", "caf\xC3\xA9", "bad telemetry id \"caf\xC3\xA9\""},
      {"flights", "q\"\\\n\x01", "bad telemetry id \"q\\\"\\\\\\n\\u{1}\""},
  };
  for (const auto& c : cases) {
    auto put = sw::telemetry_put(app, c.bucket, c.id, "x");
    ASSERT_FALSE(put) << c.id;
    EXPECT_EQ(put.error(), c.message);
    auto remove = sw::telemetry_remove(app, c.bucket, c.id);
    ASSERT_FALSE(remove);
    EXPECT_EQ(remove.error(), c.message);
  }
  auto take = sw::telemetry_take(app, "Queue");
  ASSERT_FALSE(take);
  EXPECT_EQ(take.error(), "unknown telemetry bucket Queue");
  // A refused take creates no folder, whereas a take on a known bucket does.
  EXPECT_FALSE(fs::exists(sw::telemetry_dir(app).value() / "Queue"));
}

TEST(TelemetryStore, PutTakeRemove) {
  FakeApp app;
  fs::path dir = bucket_dir(app, "flights");
  // take on a bucket that does not exist yet creates it.
  EXPECT_EQ(sw::telemetry_take(app, "flights").value().dump(), "[]");
  EXPECT_TRUE(fs::is_directory(dir));

  ASSERT_TRUE(sw::telemetry_put(app, "flights", "9-a", "{\"n\":9}"));
  ASSERT_TRUE(sw::telemetry_put(app, "flights", "10-a", "first"));
  ASSERT_TRUE(sw::telemetry_put(app, "flights", "10-a", "caf\xC3\xA9 second"));  // replaces
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"10-a.json", "9-a.json"}));
  EXPECT_EQ(read_bytes(dir / "10-a.json"), "caf\xC3\xA9 second");

  auto taken = sw::telemetry_take(app, "flights").value();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0][0], "10-a");  // byte order of names, not numbers
  EXPECT_EQ(taken[0][1], "caf\xC3\xA9 second");
  EXPECT_EQ(taken[1][0], "9-a");
  EXPECT_EQ(taken[1][1], "{\"n\":9}");
  auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The third element is the file's time in milliseconds since 1970; up to a minute of difference
  // is allowed.
  EXPECT_LE(std::llabs(static_cast<long long>(taken[0][2].get<std::uint64_t>()) - now_ms), 60'000);
  EXPECT_TRUE(names_in(dir).empty());
  EXPECT_EQ(sw::telemetry_take(app, "flights").value().dump(), "[]");

  ASSERT_TRUE(sw::telemetry_put(app, "flights", "gone", "x"));
  EXPECT_TRUE(sw::telemetry_remove(app, "flights", "gone"));
  // Removing an entry that is not there counts as success, so a caller may repeat the call.
  EXPECT_TRUE(sw::telemetry_remove(app, "flights", "never-there"));
  EXPECT_TRUE(names_in(dir).empty());
}

TEST(TelemetryStore, TakeSkipsWhatIsNoEntryAndLeavesBadText) {
  FakeApp app;
  fs::path dir = bucket_dir(app, "crashes");
  fs::create_directories(dir);
  // The byte FF never occurs in UTF-8, so this text cannot be handed over and its file stays where
  // it is.
  write_bytes(dir / "bad.json", "not \xFF utf-8");
  write_bytes(dir / "left.tmp", "half");
  write_bytes(dir / "a.json.tmp", "half");
  write_bytes(dir / ".json", "hidden");
  write_bytes(dir / "upper.JSON", "upper");
  // put would refuse the id "a.b", but take accepts any file name that has something before
  // ".json".
  write_bytes(dir / "a.b.json", "dotted");
  write_bytes(dir / "1700000000000-000000-panic.json", "boom");
  fs::create_directory(dir / "folder.json");
  // 1969: the time reads as 0.
  write_bytes(dir / "old.json", "old");
  // Five seconds before 1970. The time is read back as an unsigned number, so it has to stop at 0
  // and not wrap round to a huge value.
  struct timespec times[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "old.json").c_str(), times, 0), 0);

  auto taken = sw::telemetry_take(app, "crashes").value();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0][0], "1700000000000-000000-panic");
  EXPECT_EQ(taken[0][1], "boom");
  EXPECT_EQ(taken[1][0], "a.b");
  EXPECT_EQ(taken[2][0], "old");
  EXPECT_EQ(taken[2][2], 0);
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{".json", "a.json.tmp", "bad.json", "folder.json", "left.tmp", "upper.JSON"}));
  // Bad text stays for good.
  EXPECT_EQ(sw::telemetry_take(app, "crashes").value().dump(), "[]");
  EXPECT_TRUE(fs::exists(dir / "bad.json"));
}

TEST(TelemetryStore, QueueKeepsTheTwoHundredHighestNames) {
  FakeApp app;
  fs::path dir = bucket_dir(app, "queue");
  auto id = [](int n) {
    std::string s = std::to_string(n);
    // Pads the number to 15 digits so that the order of names is the order of numbers; without
    // this, 10 would sort before 2.
    return std::string(15 - s.size(), '0') + s + "-abcdef01";
  };
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(sw::telemetry_put(app, "queue", id(i), "r"));
  write_bytes(dir / "stale.tmp", "");
  // The stale temporary file is listed here but does not count towards the limit of 200 entries.
  EXPECT_EQ(names_in(dir).size(), 201u);

  ASSERT_TRUE(sw::telemetry_put(app, "queue", id(201), "r"));
  auto names = names_in(dir);
  EXPECT_EQ(names.size(), 201u);  // 200 entries and the stale .tmp
  // Entry 201 goes over the limit, so the lowest name, number 1, is deleted and 2 to 201 remain.
  EXPECT_FALSE(fs::exists(dir / (id(1) + ".json")));
  EXPECT_TRUE(fs::exists(dir / (id(2) + ".json")));
  EXPECT_TRUE(fs::exists(dir / (id(201) + ".json")));

  // A new entry whose name sorts lowest is the one deleted, and the put succeeds.
  ASSERT_TRUE(sw::telemetry_put(app, "queue", id(0), "r"));
  EXPECT_FALSE(fs::exists(dir / (id(0) + ".json")));
  EXPECT_TRUE(fs::exists(dir / (id(2) + ".json")));
}

TEST(TelemetryStore, WriteFailureNamesTheTemporaryFile) {
  FakeApp app;
  fs::path dir = bucket_dir(app, "flights");
  // put first writes "<id>.tmp" and then renames it to "<id>.json". Folders placed at these two
  // paths make each step fail in turn.
  fs::create_directories(dir / "blocked.tmp");  // the temporary path is a folder
  auto r = sw::telemetry_put(app, "flights", "blocked", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "write " + (dir / "blocked.tmp").string() + ": Is a directory");

  fs::create_directories(dir / "full.json" / "inside");  // the entry path is a non-empty folder
  auto rn = sw::telemetry_put(app, "flights", "full", "x");
  ASSERT_FALSE(rn);
  EXPECT_EQ(rn.error(), "rename " + (dir / "full.json").string() + ": Is a directory");
  // After a failed rename the temporary file stays behind with the text.
  EXPECT_TRUE(fs::exists(dir / "full.tmp"));

  auto rm = sw::telemetry_remove(app, "flights", "full");
  ASSERT_FALSE(rm);
  EXPECT_EQ(rm.error(), "remove " + (dir / "full.json").string() + ": Is a directory");
}

TEST(TelemetryIdentity, VersionBuildOsAndDevice) {
  auto dir = sw::test::fresh_dir("os");
  write_bytes(dir / "os-release",
              "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  // A value without quotes is accepted too, and the spaces around it are dropped.
  write_bytes(dir / "plain", "PRETTY_NAME= Plain Name \n");
  write_bytes(dir / "none", "NAME=x\n");
  auto id = sw::telemetry_identity(dir / "os-release");
  ASSERT_EQ(id.size(), 4u);
  EXPECT_EQ(id[0], "1.0.0");
  EXPECT_EQ(id[1], "");
  EXPECT_EQ(id[2], "Debian GNU/Linux 12 (bookworm)");
  // rfind with position 0 can match only at the start, so this tests the prefix "linux-" on every
  // architecture.
  EXPECT_EQ(id[3].get<std::string>().rfind("linux-", 0), 0u);
#if defined(__x86_64__)
  EXPECT_EQ(id[3], "linux-x86_64");
#endif
  EXPECT_EQ(sw::telemetry_identity(dir / "plain")[2], "Plain Name");
  // A file without PRETTY_NAME and a missing file both give an empty name, not an error.
  EXPECT_EQ(sw::telemetry_identity(dir / "none")[2], "");
  EXPECT_EQ(sw::telemetry_identity(dir / "missing")[2], "");
}

}  // namespace

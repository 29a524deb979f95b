/*
 * Checks the range reads, cached handles and error texts of FilePool, together with stat_file and
 * the mutex that becomes poisoned when an exception passes through its guard. File tests work in
 * fresh folders and use open_handles to tell whether a call opened, reused, evicted or closed a
 * handle. The last test drives the pool through dispatched commands in a forked child, because the
 * memory limit it sets applies to the whole process.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_app.hpp"
#include "file_pool.hpp"

namespace {

namespace fs = std::filesystem;
using sw::FilePool;
using sw::test::fresh_dir;
using sw::test::write_bytes;

// Byte i is i * 7 + 3 modulo 256, so the text starts 3, 10, 17. As 7 is odd, the sequence repeats
// only after 256 bytes, and a read from a slightly wrong offset gives different content.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

TEST(FilePool, ReadsRangesAndStopsAtTheEnd) {
  auto dir = fresh_dir("pool");
  const std::string content = pattern(1000);
  write_bytes(dir / "a", content);
  const std::string a = (dir / "a").string();
  FilePool pool;
  struct Case {
    std::uint64_t offset, len;
    std::string expected;
  };
  // A range reaching past the end is shortened: 500 bytes from 900 in a 1000-byte file give the
  // last 100. Starting at or beyond the end is a success with no bytes, not an error.
  const Case cases[] = {
      {900, 500, content.substr(900)},
      {0, 10, content.substr(0, 10)},
      {500, 1, content.substr(500, 1)},
      {1000, 10, ""},
      {5000, 10, ""},
      {0, 0, ""},
      {10, 0, ""},
      {0, 1000, content},
  };
  for (const auto& c : cases) {
    auto r = pool.read_range(a, c.offset, c.len);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.expected) << c.offset << "+" << c.len;
  }
  EXPECT_EQ(pool.open_handles(), 1u);
}

TEST(FilePool, CapIsCheckedBeforeAnythingElse) {
  auto dir = fresh_dir("cap");
  const std::string big = (dir / "big").string();
  {
    std::ofstream f(big, std::ios::binary);
    // Seeking past the end and writing one byte makes the file 11 bytes longer than the cap
    // without writing the rest, so the read of exactly the cap comes back full.
    f.seekp(FilePool::kReadCap + 10);
    f.put('x');
  }
  FilePool pool;
  auto at_cap = pool.read_range(big, 0, 67'108'864);
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->size(), 67'108'864u);

  // The path does not exist and the length is one byte over the cap. Getting the cap message
  // rather than an open error proves the order of the checks.
  FilePool fresh;
  const std::string missing = (dir / "missing").string();
  auto over = fresh.read_range(missing, 0, 67'108'865);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "read_range: 67108865 bytes exceeds the 67108864 cap");
  EXPECT_EQ(fresh.open_handles(), 0u);  // nothing was opened
}

TEST(FilePool, OpenAndSeekFailures) {
  auto dir = fresh_dir("fail");
  const std::string missing = (dir / "missing").string();
  FilePool pool;
  // A length of zero does not skip the open, so a missing file is still reported.
  auto r = pool.read_range(missing, 0, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "open " + missing + ": No such file or directory");

  write_bytes(dir / "a", "abc");
  const std::string a = (dir / "a").string();
  // 2^63 is one more than the largest signed 64-bit offset, so the seek refuses it as invalid. The
  // message still prints the unsigned value that was asked for.
  auto far = pool.read_range(a, 1ull << 63, 1);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error(), "seek " + a + "@9223372036854775808: Invalid argument");
  // The handle stays pooled and is reused.
  EXPECT_EQ(pool.open_handles(), 1u);
  EXPECT_EQ(pool.read_range(a, 1, 5).value(), "bc");

  // A directory can be opened for reading on Linux, so the failure appears at the read and not at
  // the open.
  auto as_dir = pool.read_range(dir.string(), 0, 4);
  ASSERT_FALSE(as_dir);
  EXPECT_EQ(as_dir.error(), "read " + dir.string() + ": Is a directory");
}

TEST(FilePool, HoldsAtMostSixteenHandles) {
  auto dir = fresh_dir("sixteen");
  FilePool pool;
  // Offset 5 skips "file ", so file 12 must answer "12". The seventeenth file pushes one handle
  // out, and the count stays at 16.
  for (int i = 0; i < 17; ++i) {
    write_bytes(dir / std::to_string(i), "file " + std::to_string(i));
    auto r = pool.read_range((dir / std::to_string(i)).string(), 5, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::to_string(i));
    EXPECT_EQ(pool.open_handles(), std::min(i + 1, 16));
  }
  // A failed open after an eviction leaves one handle fewer.
  auto missing = pool.read_range((dir / "missing").string(), 0, 1);
  EXPECT_FALSE(missing);
  EXPECT_EQ(pool.open_handles(), 15u);
}

TEST(FilePool, ReadsOfOneFileInAnyOrderSeekFirst) {
  auto dir = fresh_dir("order");
  const std::string content = pattern(4096);
  write_bytes(dir / "a", content);
  const std::string a = (dir / "a").string();
  FilePool pool;
  // Going from 3000 back to 10 would return wrong bytes if a read carried on from where the shared
  // handle last stopped.
  for (std::uint64_t off : {3000u, 10u, 2000u, 10u, 4000u})
    EXPECT_EQ(pool.read_range(a, off, 50).value(), content.substr(off, 50)) << off;
}

TEST(FilePool, CloseThenReopenSeesTheNewFile) {
  auto dir = fresh_dir("close");
  const std::string a = (dir / "a").string();
  write_bytes(a, "old content");
  FilePool pool;
  // Closing a path that was not opened counts as success.
  EXPECT_TRUE(pool.close((dir / "never").string()));
  EXPECT_EQ(pool.read_range(a, 0, 3).value(), "old");
  // A replaced file is still read through the pooled handle ...
  fs::remove(a);
  // The file has to be removed first. Writing over it in place would change the very file the
  // pooled handle has open, and the next read would already see the new text.
  write_bytes(a, "new content");
  EXPECT_EQ(pool.read_range(a, 0, 3).value(), "old");
  // ... until the entry is closed.
  EXPECT_TRUE(pool.close(a));
  EXPECT_EQ(pool.open_handles(), 0u);
  EXPECT_EQ(pool.read_range(a, 0, 3).value(), "new");
}

TEST(FilePool, PathTextsAreKeysAsGiven) {
  auto dir = fresh_dir("keys");
  write_bytes(dir / "a", "abc");
  FilePool pool;
  EXPECT_TRUE(pool.read_range((dir / "a").string(), 0, 1));
  // The extra "." stays in the path text, so the same file takes a second handle. A close must
  // therefore use the same spelling as the read.
  EXPECT_TRUE(pool.read_range((dir / "." / "a").string(), 0, 1));
  EXPECT_EQ(pool.open_handles(), 2u);
}

TEST(FilePool, AnExceptionUnderTheLockPoisonsIt) {
  sw::PoisonMutex mu;
  // The throw unwinds through the guard while it holds the lock, and the guard's destruction
  // during that unwinding is what marks the mutex.
  try {
    auto guard = mu.lock();
    ASSERT_TRUE(guard);
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {}
  EXPECT_TRUE(mu.poisoned());
  EXPECT_FALSE(mu.lock());
  // A guard released normally does not poison.
  sw::PoisonMutex fine;
  { auto g = fine.lock(); }
  EXPECT_TRUE(fine.lock());
}

TEST(StatFile, SizesAndFailures) {
  auto dir = fresh_dir("stat");
  write_bytes(dir / "a", std::string(1234, 'x'));
  EXPECT_EQ(sw::stat_file((dir / "a").string()).value(), 1234u);
  fs::create_symlink(dir / "a", dir / "link");
  // The size is that of the link's target, not of the link itself.
  EXPECT_EQ(sw::stat_file((dir / "link").string()).value(), 1234u);
  auto missing = sw::stat_file((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "stat " + (dir / "missing").string() + ": No such file or directory");
  // A NUL would cut the path short at the system call.
  auto nul = sw::stat_file((dir / "a").string() + std::string("\0x", 2));
  ASSERT_FALSE(nul);
  EXPECT_NE(nul.error().find("unexpected NUL byte"), std::string::npos);
}

}  // namespace

namespace {

// Returns the process's current virtual size in KiB. std::stol skips the blanks after the label
// and stops at the unit; the result is 0 if the line is absent.
long vm_size_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return 0;
}

// An allocation failure inside read_range (here forced by an address-space
// limit in a child process) poisons the pool for every later read and close.
TEST(FilePool, AFailureUnderTheLockPoisonsThePool) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not throw on exhaustion";
#endif
  auto dir = fresh_dir("poison");
  write_bytes(dir / "a", "abc");
  const std::string a = (dir / "a").string();
  // Flushed before the fork so that the child does not inherit buffered output and print it a
  // second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child reports through its exit code, where 2 to 6 each name the step that failed. It
    // leaves with _exit, which skips the static destructors and exit handlers copied from the
    // parent.
    sw::test::FakeApp app;
    auto read = [&](std::uint64_t len) {
      return sw::test::call(app, sw::test::json_request("read_range", {{"path", a}, {"offset", 0}, {"len", len}}));
    };
    if (read(3).reply.bytes != "abc") ::_exit(2);
    struct rlimit lim {};
    // Leaves 16 MiB above the current size, so small allocations still fit while the 64 MiB buffer
    // for a read of the full cap cannot.
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vm_size_kib() + 16 * 1024) * 1024;
    ::setrlimit(RLIMIT_AS, &lim);
    auto failed = read(FilePool::kReadCap);
    if (failed.reply.kind != swfw::Reply::Kind::Error || failed.reply.error != "std::bad_alloc") ::_exit(3);
    const std::string poisoned = "poisoned lock: another task failed inside";
    if (read(3).reply.error != poisoned) ::_exit(4);
    auto close = sw::test::call(app, sw::test::json_request("close_file", {{"path", a}}));
    if (close.reply.error != poisoned) ::_exit(5);
    // stat_file still answers the size, 3, because it does not depend on the poisoned pool.
    auto stat = sw::test::call(app, sw::test::json_request("stat_file", {{"path", a}}));
    if (stat.reply.kind != swfw::Reply::Kind::Json || stat.reply.json != 3) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code means something only if the child ended by itself and not through a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

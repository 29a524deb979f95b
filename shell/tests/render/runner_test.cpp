/*
 * Tests the pieces around running ffmpeg: the allocator settings children inherit, how a failed
 * run is reported, how workers share a job list, and how the program is found and probed. Small
 * shell scripts mostly stand in for ffmpeg, so exit codes, output and timing are under the test's
 * control. Scripts report back through their error output, which run_ffmpeg returns when they
 * fail, or through a file they write. The order of events in the worker test is enforced by a log
 * that the scripts both write and poll.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_memory.hpp"
#include "ffmpeg_locator.hpp"
#include "ffmpeg_runner.hpp"
#include "test_support.hpp"

namespace {

using namespace sw;
using namespace sw::test;

// What a command prints on its standard output.
std::string output_of(const std::string& command) {
  // Stays empty when the command cannot be started, since popen then returns null.
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(ChildMemory, ChildrenGetTheAllocatorSettingsAndAUsersOwnStays) {
  // Copied into a string at once, because the pointer from getenv may no longer be valid after the
  // variable is changed.
  const char* before = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

  ::unsetenv("GLIBC_TUNABLES");
  prefer_large_pages_for_children();
  TempDir dir;
  // Exits with 1 on purpose: run_ffmpeg hands back what a child printed only as part of an error.
  const auto echo = write_script(dir / "echo", "echo \"$GLIBC_TUNABLES\" >&2\nexit 1\n");
  auto r = run_ffmpeg(echo.string(), {});
  ASSERT_FALSE(r.has_value());
  // With no arguments the command line is the path and one space, which explains the space before
  // the line break.
  EXPECT_EQ(r.error(), "ffmpeg exited 1: " + echo.string() + " \n" + kChildMallocTunables);
  // The loader takes every setting (it ignores ones it does not know without a word).
  const char* loader = "/lib64/ld-linux-x86-64.so.2";
  // This loader path belongs to glibc on x86-64; elsewhere the check is skipped. The listing shows
  // values in hexadecimal, and 0x2000000 is 32 MiB.
  if (std::filesystem::exists(loader)) {
    const std::string listed = output_of(std::string(loader) + " --list-tunables");
    EXPECT_NE(listed.find("glibc.malloc.hugetlb: 0x1 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("glibc.malloc.mmap_threshold: 0x2000000 "), std::string::npos);
  }

  ::setenv("GLIBC_TUNABLES", "glibc.malloc.perturb=0", 1);
  // The variable now holds a user's choice, and the second call must leave it exactly as it is,
  // without adding the defaults.
  prefer_large_pages_for_children();
  EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.perturb=0");

  // The environment belongs to the whole test process, so the earlier state is put back, including
  // the case where the variable was not set.
  if (saved)
    ::setenv("GLIBC_TUNABLES", saved->c_str(), 1);
  else
    ::unsetenv("GLIBC_TUNABLES");
}

TEST(RunFfmpeg, FailureKeepsTheLast40LinesWithEitherLineEnd) {
  TempDir dir;
  // Prints 100 numbered lines with an empty one after each. Empty lines do not count towards the
  // limit, so the last 40 are 61 to 100; if they did, just 20 numbered lines would remain.
  const auto many = write_script(
      dir / "many", "i=1; while [ $i -le 100 ]; do echo \"line $i\" >&2; echo >&2; i=$((i+1)); done\nexit 1\n");
  auto r = run_ffmpeg(many.string(), {"-i", "a b.mov", "out"});
  ASSERT_FALSE(r.has_value());
  std::string expected = "ffmpeg exited 1: " + many.string() + " -i a b.mov out\n";
  for (int i = 61; i <= 100; ++i) expected += "line " + std::to_string(i) + (i < 100 ? "\n" : "");
  EXPECT_EQ(r.error(), expected);

  // A carriage return ends a line as well, as in ffmpeg's progress output. The run of line ends
  // leaves no empty lines behind, and the last line counts without a line end.
  const auto cr = write_script(dir / "cr", "printf 'frame=1\\rframe=2\\r\\r\\nlast error' >&2\nexit 3\n");
  r = run_ffmpeg(cr.string(), {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "ffmpeg exited 3: " + cr.string() + " \nframe=1\nframe=2\nlast error");

  // With nothing printed the message still ends in the line break after the command.
  const auto quiet = write_script(dir / "quiet", "exit 2\n");
  r = run_ffmpeg(quiet.string(), {"-y", "x"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "ffmpeg exited 2: " + quiet.string() + " -y x\n");

  // Octal 351 is the byte E9, which is not valid UTF-8 here. It is replaced by U+FFFD, the bytes
  // EF BF BD, so the message stays valid text.
  const auto bad_utf8 = write_script(dir / "bad", "printf 'caf\\351\\n' >&2\nexit 1\n");
  EXPECT_EQ(run_ffmpeg(bad_utf8.string(), {}).error(), "ffmpeg exited 1: " + bad_utf8.string() + " \ncaf\xEF\xBF\xBD");
}

TEST(RunFfmpeg, SuccessSignalsAndMissingPrograms) {
  TempDir dir;
  const auto ok = write_script(dir / "ok", "echo noise >&2\nexit 0\n");
  EXPECT_TRUE(run_ffmpeg(ok.string(), {}).has_value());

  // A child ended by a signal has no exit code, so the signal's number, 9, takes that place in the
  // message.
  const auto killed = write_script(dir / "killed", "echo dying >&2\nkill -9 $$\n");
  EXPECT_EQ(run_ffmpeg(killed.string(), {"a"}).error(), "ffmpeg exited 9: " + killed.string() + " a\ndying");

  // A program that cannot be started has its own message, with the quoted path and the system's
  // reason but no arguments.
  const std::string missing = (dir / "nope").string();
  EXPECT_EQ(run_ffmpeg(missing, {"a"}).error(),
            "could not run ffmpeg at \"" + missing + "\": No such file or directory");

  // The child's standard input is /dev/null, so a waiting read ends at once.
  const auto reader = write_script(dir / "reader", "cat; exit 0\n");
  EXPECT_TRUE(run_ffmpeg(reader.string(), {}).has_value());
}

TEST(RenderWorker, FirstErrorStopsFurtherClaims) {
  TempDir dir;
  const fs::path log = dir / "log";
  // $1: job number. Job 2 fails once jobs 0, 1 and 3 are running; job 3 fails well after it; the others
  // succeed then. Each waits for what it follows in the log, so a slow machine cannot reorder them.
  const auto fake =
      write_script(dir / "ffmpeg", "log=" + log.string() +
                                       "\n"
                                       "echo \"start $1\" >> $log\n"
                                       "after() { while ! grep -q \"$1\" $log; do sleep 0.01; done; }\n"
                                       "case $1 in\n"
                                       "  2) after 'start 0'; after 'start 1'; after 'start 3';\n"
                                       "     echo 'job 2 failed' >&2; echo 'failed 2' >> $log; exit 1;;\n"
                                       "  3) after 'failed 2'; sleep 2; echo 'job 3 failed' >&2; exit 1;;\n"
                                       "  *) after 'failed 2'; sleep 2; exit 0;;\n"
                                       "esac\n");
  std::vector<RenderJob> jobs;
  // The first argument tells the script which job it is. The second equals the job's output name
  // and reaches the script as a path in the scratch directory.
  for (int i = 0; i < 6; ++i) jobs.push_back({"part.mp4", {std::to_string(i), "part.mp4"}});
  WorkerContext ctx;
  ctx.jobs = jobs;
  ctx.scratch = dir.path();
  ctx.ffmpeg = fake.string();
  {
    // The destructor of jthread joins, so leaving this block waits for the four workers. After
    // that first_error and the log can be read without a race.
    std::vector<std::jthread> workers;
    for (int t = 0; t < 4; ++t) workers.emplace_back([&ctx] { render_worker(ctx); });
  }
  ASSERT_TRUE(ctx.first_error.has_value());
  // Job 3 also fails, about two seconds later, and must not replace the first error.
  EXPECT_EQ(*ctx.first_error,
            "ffmpeg exited 1: " + fake.string() + " 2 " + (dir / "part.mp4").string() + "\njob 2 failed");
  const std::string started = read_file(log);
  // Four workers claim jobs 0 to 3 at the start. By the time jobs 0, 1 and 3 end the error is
  // recorded, so jobs 4 and 5 are not claimed.
  for (int i = 0; i < 4; ++i) EXPECT_NE(started.find("start " + std::to_string(i)), std::string::npos) << started;
  EXPECT_EQ(started.find("start 4"), std::string::npos) << started;
  EXPECT_EQ(started.find("start 5"), std::string::npos) << started;
}

TEST(RenderWorker, OutputNameStandsForItsScratchPath) {
  TempDir dir;
  const fs::path seen = dir / "seen";
  const auto fake = write_script(dir / "ffmpeg", "for a in \"$@\"; do echo \"$a\" >> " + seen.string() + "; done\n");
  // Both exact matches of the output name become the scratch path. The middle argument merely
  // contains the name and has to pass through unchanged.
  std::vector<RenderJob> jobs = {{"part-0000.mp4", {"part-0000.mp4", "xpart-0000.mp4", "part-0000.mp4"}}};
  WorkerContext ctx;
  ctx.jobs = jobs;
  ctx.scratch = dir / "scratch";
  ctx.ffmpeg = fake.string();
  render_worker(ctx);
  EXPECT_FALSE(ctx.first_error.has_value());
  const std::string full = (dir / "scratch" / "part-0000.mp4").string();
  EXPECT_EQ(read_file(seen), full + "\nxpart-0000.mp4\n" + full + "\n");

  std::vector<RenderJob> none;
  WorkerContext empty;
  empty.jobs = none;
  empty.ffmpeg = fake.string();
  render_worker(empty);
  EXPECT_FALSE(empty.first_error.has_value());
  // The worker claims an index first and then sees that it is past the end, so the counter moves
  // from 0 to 1 even with no jobs.
  EXPECT_EQ(empty.next_job.load(), 1u);
}

TEST(LocateFfmpeg, SearchOrderAndProbe) {
  TempDir dir;
  const std::string x264_list = "echo ' V....D libx264              libx264 H.264 (codec h264)'\n";
  // The resource directory is searched in its ffmpeg subfolder. Nothing is in bin yet, so this
  // copy is found first.
  const auto res = write_script(dir / "res" / "ffmpeg" / "ffmpeg", x264_list);
  FakeApp app;
  app.paths_.executable_dir = dir / "bin";
  app.paths_.resource_dir = dir / "res";
  auto found = locate_ffmpeg(app);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->path, res.string());
  EXPECT_FALSE(found->videotoolbox);

  // Answers only when called with exactly -hide_banner -encoders, which pins the probe's command
  // line. The copy in the resources is still there, so finding this one shows that the
  // executable's directory comes first.
  const auto beside = write_script(dir / "bin" / "ffmpeg",
                                   "[ \"$1 $2 $#\" = '-hide_banner -encoders 2' ] || exit 1\n"
                                   "echo ' V....D h264_videotoolbox    VideoToolbox H.264 Encoder (codec h264)'\n");
  found = locate_ffmpeg(app);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->path, beside.string());
  EXPECT_TRUE(found->videotoolbox);

  FakeApp nothing;
  nothing.paths_.executable_dir = dir / "empty";
  EXPECT_EQ(locate_ffmpeg(nothing).error(), kFfmpegMissing);

  fs::create_directories(dir / "d" / "ffmpeg");  // a directory counts as found, then cannot run
  EXPECT_EQ(locate_ffmpeg(std::vector<fs::path>{dir / "d"}).error(),
            "could not run ffmpeg at \"" + (dir / "d" / "ffmpeg").string() + "\": Permission denied");

  // A probe that fails and prints nothing still gives the software encoder.
  write_script(dir / "broken" / "ffmpeg", "exit 1\n");
  found = locate_ffmpeg(std::vector<fs::path>{dir / "broken"});
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->videotoolbox);
}

TEST(LocateFfmpeg, EncoderWordsAreWholeWords) {
  // The answer is true when h264_videotoolbox is listed and libx264 is not. libx264 wins in either
  // order.
  EXPECT_FALSE(probe_says_videotoolbox("h264_videotoolbox\nlibx264"));
  EXPECT_FALSE(probe_says_videotoolbox("libx264 h264_videotoolbox"));
  // libx264rgb is a different word, so it does not count as libx264.
  EXPECT_TRUE(probe_says_videotoolbox(" V..... h264_videotoolbox  libx264rgb"));
  // The bytes C3 A9 around the name are outside ASCII and act as word boundaries, whereas the
  // plain letter x in the next case joins the word.
  EXPECT_TRUE(probe_says_videotoolbox("\xC3\xA9h264_videotoolbox\xC3\xA9"));
  EXPECT_FALSE(probe_says_videotoolbox("xh264_videotoolbox"));
  EXPECT_FALSE(probe_says_videotoolbox(""));
}

TEST(LocateFfmpeg, TheRealProbeFindsLibx264) {
  // Needs an ffmpeg on this machine that was built with libx264, as the fixtures of the real
  // renders do.
  auto found = locate_ffmpeg(std::vector<fs::path>{fs::path(real_ffmpeg()).parent_path()});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_FALSE(found->videotoolbox);
}

}  // namespace

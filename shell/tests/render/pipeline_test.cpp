/*
 * Runs whole renders through render_blocking against a shell script in place of ffmpeg, and checks
 * the worker count and the scratch directory by themselves. The script logs its arguments and
 * creates its last argument as an empty file, so the tests can read back which runs happened and
 * what they were given. A render goes through the segment encodes, a concat, an audio run if there
 * are spans, and a mux. The failure tests check that scratch and partial files are gone afterwards
 * and that an earlier output is kept.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include <regex>

#include "pipeline.hpp"
#include "test_support.hpp"

namespace {

using namespace sw;
using namespace sw::test;

// At 25 frames a second, the 50 frames make a 2 second film. The two marks are filled in by
// plan().
const char* kPlan = R"({"v": 1, "frameRate": {"num": 25, "den": 1}, "width": 64, "height": 36, "fit": "crop",
  "durationFrames": 50, "video": [%VIDEO%], "audio": [%AUDIO%], "output": {"sampleRate": 48000}})";

// Both marks are 7 characters long, hence the fixed count. An empty audio text leaves a valid
// empty array.
std::string plan(const std::string& video, const std::string& audio = "") {
  std::string p = kPlan;
  p.replace(p.find("%VIDEO%"), 7, video);
  p.replace(p.find("%AUDIO%"), 7, audio);
  return p;
}

// Two adjoining segments without layers give two encode jobs that need no media, so an empty media
// map is enough.
const std::string kSegments =
    R"({"tlStart": 0, "tlEnd": 25, "layers": []}, {"tlStart": 25, "tlEnd": 50, "layers": []})";

// A stand-in ffmpeg that logs each run's arguments on one line and creates its last argument.
fs::path logging_ffmpeg(const TempDir& dir, const std::string& extra = "") {
  // The loop with an empty body leaves the last argument in $last. The extra text stands before
  // the output is created, so a test can make a run fail without leaving a file.
  return write_script(dir / "ffmpeg", "echo \"$*\" >> " + (dir / "runs").string() + "\n" + extra +
                                          "for last; do :; done\n: > \"$last\"\n");
}

// Lines are in the order the runs logged themselves, which for encodes running side by side may
// differ from job order.
std::vector<std::string> runs(const TempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(dir / "runs"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Zero stands for an unknown number of processors and gives 2; otherwise the half is rounded down
// and held between 1 and 4.
TEST(WorkerCount, HalfTheProcessorsFromOneToFour) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                                 {5, 2}, {6, 3}, {7, 3}, {8, 4}, {64, 4}};
  for (auto [p, n] : cases) EXPECT_EQ(worker_count(p), n) << p;
}

// A render under a CPU mask counts the processors of the mask, not of the machine.
TEST(WorkerCount, ProcessorsComeFromTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> allowed;
  // Three processors at most are collected, so the test also works on machines or masks with
  // fewer.
  for (int c = 0; c < CPU_SETSIZE && allowed.size() < 3; ++c)
    if (CPU_ISSET(c, &all)) allowed.push_back(c);
  EXPECT_EQ(usable_processors(), static_cast<unsigned>(CPU_COUNT(&all)));
  for (std::size_t n = 1; n <= allowed.size(); ++n) {
    unsigned seen = 0;
    // On Linux the mask belongs to a thread, so a short-lived thread narrows its own and the
    // test's thread keeps the full one. Joining at once makes it sound to read seen afterwards,
    // and seen stays 0 if the mask could not be set.
    std::thread([&] {
      cpu_set_t mask;
      CPU_ZERO(&mask);
      for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &mask);
      if (sched_setaffinity(0, sizeof mask, &mask) == 0) seen = usable_processors();
    }).join();
    EXPECT_EQ(seen, n);
  }
}

TEST(ScratchDir, FreshPrivateAndNeverAnExistingEntry) {
  TempDir tmp;
  ScopedTmpdir scoped(tmp.path());
  auto first = make_scratch_dir();
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::string prefix = "wrenly-render-" + std::to_string(::getpid()) + "-";
  const std::string name = first->filename().string();
  ASSERT_TRUE(name.starts_with(prefix));
  // The number at the end comes from a counter, which lets the test predict the next names and
  // occupy them.
  const unsigned long n = std::stoul(name.substr(prefix.size()));
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  // Only the owner may enter or list the directory.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Someone else's directory and a planted link under the next names are left alone.
  const fs::path planted = tmp / (prefix + std::to_string(n + 1));
  write_file(planted / "keep", "theirs");
  fs::create_directory_symlink(tmp.path(), tmp / (prefix + std::to_string(n + 2)));
  auto next = make_scratch_dir();
  ASSERT_TRUE(next.has_value());
  // n+1 and n+2 are taken, so creation moves on to n+3 instead of using what it finds there,
  // whether directory or link.
  EXPECT_EQ(next->filename().string(), prefix + std::to_string(n + 3));
  EXPECT_EQ(read_file(planted / "keep"), "theirs");
}

TEST(RenderBlocking, AScratchDirectoryThatCannotBeMadeStartsNoFfmpeg) {
  TempDir dir;
  // A regular file in the middle of the path makes creation fail even for root, which missing
  // permissions would not.
  write_file(dir / "file", "not a folder");
  ScopedTmpdir scoped(dir.path());
  ::setenv("TMPDIR", (dir / "file" / "tmp").c_str(), 1);
  const auto fake = logging_ffmpeg(dir);
  auto r = render_blocking(plan(kSegments), "{}", (dir / "m.mp4").string(), FfmpegInfo{fake.string(), false}, 2);
  ASSERT_FALSE(r.has_value());
  const std::regex message("create " + (dir / "file" / "tmp").string() +
                           "/wrenly-render-[0-9]+-[0-9]+: Not a directory");
  EXPECT_TRUE(std::regex_match(r.error(), message)) << r.error();
  // The script logs every run, so a missing log shows that it was never started.
  EXPECT_FALSE(fs::exists(dir / "runs"));
}

TEST(RenderBlocking, RunsAfterTheEncodesWithoutAudio) {
  TempDir dir;
  ScopedTmpdir scoped(dir / "tmp");
  const auto fake = logging_ffmpeg(dir);
  const std::string out = (dir / "movie.mp4").string();
  auto r = render_blocking(plan(kSegments), "{}", out, FfmpegInfo{fake.string(), false}, 4);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, out);
  EXPECT_TRUE(fs::exists(out));

  auto lines = runs(dir);
  // Two encodes, one concat and one mux.
  ASSERT_EQ(lines.size(), 4u);
  const std::regex scratch_re(".* (/[^ ]*/wrenly-render-" + std::to_string(::getpid()) + "-[0-9]+)/part-0000\\.mp4$");
  std::smatch m;
  std::string first_encode = lines[0].find("part-0000") != std::string::npos ? lines[0] : lines[1];
  ASSERT_TRUE(std::regex_match(first_encode, m, scratch_re)) << first_encode;
  // The captured scratch directory, which the later runs must share.
  const std::string s = m[1];
  EXPECT_EQ(lines[2],
            "-hide_banner -loglevel error -y -f concat -safe 0 -i " + s + "/concat.txt -c copy " + s + "/video.mp4");
  // The mux writes to a hidden name beside the target, so the finished film can replace it in one
  // step on the same file system. The name ends in .mp4 because ffmpeg picks the container from
  // the extension.
  const std::regex mux_re("-hide_banner -loglevel error -y -i " + s +
                          "/video\\.mp4 -map 0:v -c copy -movflags "
                          "\\+faststart " +
                          dir.path().string() + "/\\.movie\\.mp4\\.wrenly-[0-9]+-[0-9]+\\.mp4");
  EXPECT_TRUE(std::regex_match(lines[3], mux_re)) << lines[3];
  EXPECT_FALSE(fs::exists(s));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            4);  // ffmpeg, runs, tmp, movie
}

TEST(RenderBlocking, AudioRunAndMuxWithTwoInputs) {
  TempDir dir;
  ScopedTmpdir scoped(dir / "tmp");
  const auto fake = logging_ffmpeg(dir);
  const std::string audio = R"({"mediaId": "t", "recStart": 0, "recDur": 50, "srcIn": 0, "gainDb": 0,
                                "fadeInFrames": 0, "fadeOutFrames": 0})";
  auto r = render_blocking(plan(R"({"tlStart": 0, "tlEnd": 50, "layers": []})", audio), R"({"t": "/m/tone.wav"})",
                           (dir / "m.mp4").string(), FfmpegInfo{fake.string(), false}, 4);
  ASSERT_TRUE(r.has_value()) << r.error();
  auto lines = runs(dir);
  ASSERT_EQ(lines.size(), 4u);
  // Takes the scratch directory from the concat run's last argument: the text between the last
  // space and the last slash.
  const std::string s = lines[1].substr(lines[1].rfind(' ') + 1, lines[1].rfind('/') - lines[1].rfind(' ') - 1);
  // The span is 50/25 = 2 seconds, read with half a second to spare. The audio gets its own run
  // after the concat, and the mux then copies both streams without encoding again.
  EXPECT_EQ(lines[2],
            "-hide_banner -loglevel error -y -ss 0.000000 -t 2.500000 -i /m/tone.wav -filter_complex "
            "[0:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,atrim=0:2.000000,"
            "asetpts=PTS-STARTPTS,adelay=0|0[a0];[a0]amix=inputs=1:duration=longest:normalize=0,"
            "atrim=0:2.000000,asetpts=PTS-STARTPTS[aout] -map [aout] -c:a aac -b:a 192k " +
                s + "/audio.m4a");
  EXPECT_TRUE(lines[3].starts_with("-hide_banner -loglevel error -y -i " + s + "/video.mp4 -i " + s +
                                   "/audio.m4a -map 0:v -map 1:a -c copy -movflags +faststart "))
      << lines[3];
}

TEST(RenderBlocking, FirstFailureIsTheReplyAndScratchNumbersAreNotReused) {
  TempDir dir;
  ScopedTmpdir scoped(dir / "tmp");
  // The pattern matches the encodes alone, since neither the concat nor the mux has a part name
  // among its arguments.
  const auto fake = logging_ffmpeg(dir, "case \"$*\" in *part-*) echo \"bad $*\" >&2; exit 1;; esac\n");
  const FfmpegInfo info{fake.string(), false};
  const std::string out = (dir / "movie.mp4").string();

  // A plan refusal takes no scratch number and starts nothing.
  EXPECT_EQ(render_blocking("{", "{}", out, info, 2).error(), "render: the plan is not valid JSON");
  EXPECT_FALSE(fs::exists(dir / "runs"));

  // With one worker the jobs run in order, so it is certain which one fails and that the second
  // never starts.
  auto r1 = render_blocking(plan(kSegments), "{}", out, info, 1);
  ASSERT_FALSE(r1.has_value());
  EXPECT_TRUE(r1.error().starts_with("ffmpeg exited 1: " + fake.string() + " -hide_banner")) << r1.error();
  // The message holds the whole command line, then a line break and what ffmpeg wrote to its error
  // output.
  EXPECT_NE(r1.error().find("part-0000.mp4\nbad "), std::string::npos);  // one worker: job 0 fails first
  auto r2 = render_blocking(plan(kSegments), "{}", out, info, 1);
  ASSERT_FALSE(r2.has_value());
  auto lines = runs(dir);
  ASSERT_EQ(lines.size(), 2u);  // job 1 never started in either render
  const std::regex n_re(".*wrenly-render-[0-9]+-([0-9]+)/part.*");
  std::smatch a, b;
  ASSERT_TRUE(std::regex_match(lines[0], a, n_re));
  ASSERT_TRUE(std::regex_match(lines[1], b, n_re));
  // The directory of the first render is gone by now, yet its number is not handed out again.
  EXPECT_EQ(std::stoul(b[1]), std::stoul(a[1]) + 1);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(RenderBlocking, AFailedMuxLeavesNoPartialFile) {
  TempDir dir;
  ScopedTmpdir scoped(dir / "tmp");
  // Writes a piece of the output, then fails, as a mux that breaks half-way does.
  const auto fake = write_script(dir / "ffmpeg",
                                 "for last; do :; done\n"
                                 "case \"$*\" in *faststart*) echo half > \"$last\"; exit 1;; esac\n"
                                 ": > \"$last\"\n");
  fs::create_directories(dir / "out");
  // The earlier film must survive, which works because the failing mux writes to its own temporary
  // name.
  write_file(dir / "out" / "movie.mp4", "earlier render");
  auto r =
      render_blocking(plan(kSegments), "{}", (dir / "out" / "movie.mp4").string(), FfmpegInfo{fake.string(), false}, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("ffmpeg exited 1: ")) << r.error();
  EXPECT_EQ(read_file(dir / "out" / "movie.mp4"), "earlier render");
  // One entry means that the half-written temporary file beside the film was removed too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace

/*
 * Tests the conversion of a media file into an H.264 MP4 copy, from the choice of its name to the
 * finished file. The name tests call the naming functions alone. The fixture's tests make sources
 * with the real ffmpeg, convert them through transcode_job or, with a fake application, through
 * run_sidecar_transcode, and then inspect the copy with ffprobe and by its raw bytes. Each of them
 * works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "ffmpeg_runner.hpp"
#include "test_support.hpp"
#include "transcode.hpp"

namespace {

using namespace sw;
using namespace sw::test;
using nlohmann::json;

TEST(TranscodeName, StemOfTheLastComponent) {
  // Only the last extension goes, and a leading dot starts no extension. A trailing slash or "/."
  // falls back to the folder's name, and where no name remains the stem is "clip". The lone byte
  // E9 is not valid UTF-8 and becomes U+FFFD, written EF BF BD.
  const std::pair<std::string, std::string> cases[] = {
      {"/media/A001.MXF.mov", "A001.MXF"},
      {"/media/.hidden", ".hidden"},
      {"/media/.mov", ".mov"},
      {"/media/clip.", "clip"},
      {"/media/noext", "noext"},
      {"/media/dir/", "dir"},
      {"/media/dir/.", "dir"},
      {"", "clip"},
      {"/", "clip"},
      {"/media/..", "clip"},
      {"relative/take.webm", "take"},
      {"/media/caf\xE9.mov", "caf\xEF\xBF\xBD"},
  };
  for (const auto& [input, stem] : cases) EXPECT_EQ(transcode_stem(input), stem) << input;
}

TEST(TranscodeName, SourcesSharingAStemGetTheirOwnCopy) {
  const std::string a = transcode_output_name("/day1/A001.mov");
  const std::string b = transcode_output_name("/day2/A001.mov");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, transcode_output_name("/day1/A001.mov"));
  EXPECT_TRUE(a.starts_with("A001-"));
  EXPECT_TRUE(a.ends_with("-h264.mp4"));
  // Compares lengths only: 4 characters of stem, a dash, 8 characters that tell the sources apart,
  // and the 9 of "-h264.mp4" make 22.
  EXPECT_EQ(a.size(), std::string("A001-01234567-h264.mp4").size());
}

class Transcode : public ::testing::Test {
 protected:
  static json probe(const std::string& file) {
    // If ffprobe cannot be started, run_output returns a "spawn failed" text, which json::parse
    // rejects with an exception, so the test fails here.
    return json::parse(run_output(real_ffprobe(), {"-v", "error", "-show_entries",
                                                   "stream=codec_type,codec_name,pix_fmt,width", "-of", "json", file}));
  }

  static void make(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y", "-threads", "1"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run_ffmpeg(real_ffmpeg(), all);
    ASSERT_TRUE(r.has_value()) << r.error();
  }

  static void expect_editable_copy(const std::string& path, bool with_audio) {
    const json p = probe(path);
    ASSERT_EQ(p["streams"].size(), with_audio ? 2u : 1u) << p.dump();
    EXPECT_EQ(p["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(p["streams"][0]["pix_fmt"], "yuv420p");
    if (with_audio) {
      EXPECT_EQ(p["streams"][1]["codec_name"], "aac");
    }
    const std::string bytes = read_file(path);
    // An MP4 file keeps its index in the "moov" box and the media data in "mdat". The first offset
    // of each name in the raw bytes shows which box comes first.
    const auto moov = bytes.find("moov"), mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index must come first";
  }

  FfmpegInfo ffmpeg{real_ffmpeg(), false};
};

TEST_F(Transcode, WebmBecomesH264WithAacAtTheAnsweredPathEvenTwiceAtOnce) {
  TempDir dir;
  const std::string webm = (dir / "take one.webm").string();
  make({"-f", "lavfi", "-i", "testsrc2=s=96x54:r=25:d=1", "-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000",
        "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus", webm});
  FakeApp app;
  // The command looks for ffmpeg in the executable's folder, so the fake application is pointed at
  // the folder of the real one.
  app.paths_.executable_dir = fs::path(real_ffmpeg()).parent_path();
  app.paths_.local_data = dir / "data";
  auto copy = run_sidecar_transcode(app, webm);
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ(*copy, (dir / "data" / "transcodes" / transcode_output_name(webm)).string());
  expect_editable_copy(*copy, true);

  // Twice more at the same time: the same path, the earlier copy replaced by a whole one, nothing else left.
  std::expected<std::string, std::string> first, second;
  {
    // Both threads join at the closing brace, so the two results are complete before they are
    // read.
    std::jthread a([&] { first = run_sidecar_transcode(app, webm); });
    std::jthread b([&] { second = run_sidecar_transcode(app, webm); });
  }
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*first, *copy);
  EXPECT_EQ(*second, *copy);
  expect_editable_copy(*copy, true);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data" / "transcodes"), fs::directory_iterator()), 1);
}

TEST_F(Transcode, HevcMovBecomesH264AndASilentSourceStaysSilent) {
  TempDir dir;
  const std::string hevc = (dir / "A001.MXF.mov").string();
  // A 10-bit HEVC picture with PCM sound: the later checks for yuv420p and aac hold only if both
  // streams were really converted.
  make({"-f", "lavfi", "-i", "testsrc2=s=128x72:r=25:d=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx265",
        "-preset", "ultrafast", "-x265-params", "log-level=none", "-pix_fmt", "yuv420p10le", "-c:a", "pcm_s16le",
        hevc});
  const std::string silent = (dir / "silent.mov").string();
  make({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=1", "-c:v", "mpeg4", silent});

  auto hevc_copy = transcode_job(hevc, dir / "transcodes", ffmpeg);
  ASSERT_TRUE(hevc_copy.has_value()) << hevc_copy.error();
  EXPECT_EQ(*hevc_copy, (dir / "transcodes" / transcode_output_name(hevc)).string());
  EXPECT_TRUE(fs::path(*hevc_copy).filename().string().starts_with("A001.MXF-"));
  expect_editable_copy(*hevc_copy, true);

  auto silent_copy = transcode_job(silent, dir / "transcodes", ffmpeg);
  ASSERT_TRUE(silent_copy.has_value()) << silent_copy.error();
  expect_editable_copy(*silent_copy, false);  // no audio stream: the audio map is optional
}

TEST_F(Transcode, FailuresLeaveNoFile) {
  TempDir dir;
  const fs::path folder = dir / "transcodes";
  auto r = transcode_job("", folder, ffmpeg);
  ASSERT_FALSE(r.has_value());
  // The empty input shows as two spaces after -i. The output is a hidden name in the target
  // folder, beginning with ".clip-" because the stem of an empty path is "clip".
  EXPECT_TRUE(r.error().starts_with("ffmpeg exited 1: " + real_ffmpeg() +
                                    " -hide_banner -y -i  -map 0:v:0 -map 0:a:0? "
                                    "-c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "
                                    "-movflags +faststart " +
                                    folder.string() + "/.clip-"))
      << r.error();
  EXPECT_TRUE(fs::is_empty(folder));

  // A regular file stands where a parent folder is needed, so creating the folder fails with
  // ENOTDIR.
  write_file(dir / "blocker", "a file where the folder should be");
  EXPECT_EQ(transcode_job("/x.mov", dir / "blocker" / "transcodes", ffmpeg).error(),
            "create " + (dir / "blocker" / "transcodes").string() + ": Not a directory");

  FakeApp app;
  app.paths_.executable_dir = dir / "nothing here";
  app.paths_.local_data = dir / "data";
  // The missing ffmpeg must be noticed before anything is created, which is why the data folder
  // may not exist afterwards.
  EXPECT_EQ(run_sidecar_transcode(app, "/x.mov").error(), kFfmpegMissing);
  EXPECT_FALSE(fs::exists(dir / "data"));
}

}  // namespace

// Real renders with the machine's ffmpeg on fixtures made here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ffmpeg_runner.hpp"
#include "pipeline.hpp"
#include "render_command.hpp"
#include "test_support.hpp"

namespace {

using namespace sw;
using namespace sw::test;
using nlohmann::json;

// Holds the clips shared by the tests below and the helpers that inspect a finished file. The
// clips are encoded once for the suite because that costs several ffmpeg runs; the tests just read
// them and write their own output to a separate TempDir.
class RealRender : public ::testing::Test {
 protected:
  // Static because SetUpTestSuite runs before a test object exists. It is null outside the time
  // between suite set-up and tear-down.
  static inline TempDir* media = nullptr;

  static void SetUpTestSuite() {
    media = new TempDir();
    // ASSERT_TRUE returns from the function it stands in, here the lambda, so a clip that fails is
    // recorded and the next one is still tried.
    const auto make = [](std::vector<std::string> args) {
      auto r = run_ffmpeg(real_ffmpeg(), args);
      ASSERT_TRUE(r.has_value()) << r.error();
    };
    const std::vector<std::string> enc = {"-threads", "1",         "-c:v",     "libx264",
                                          "-preset",  "ultrafast", "-pix_fmt", "yuv420p"};
    // Two seconds at 25 fps give 50 frames. The sine source is mono at 44100 Hz, so the dissolve
    // plan's 48000 Hz stereo output needs both a resample and a second channel.
    auto red = std::vector<std::string>{
        "-hide_banner", "-loglevel", "error", "-y",
        "-f",           "lavfi",     "-i",    "color=c=red:s=160x90:r=25:d=2",
        "-f",           "lavfi",     "-i",    "sine=frequency=440:sample_rate=44100:duration=2"};
    red.insert(red.end(), enc.begin(), enc.end());
    red.insert(red.end(), {"-c:a", "aac", "-shortest", (*media / "red.mp4").string()});
    make(red);
    // Runs at 30 fps, unlike the 25 fps plans, so using it calls for a rate change. Its sound
    // already has the rate and channel count of the dissolve plan.
    auto blue = std::vector<std::string>{
        "-hide_banner", "-loglevel", "error", "-y",
        "-f",           "lavfi",     "-i",    "color=c=blue:s=160x90:r=30:d=2",
        "-f",           "lavfi",     "-i",    "sine=frequency=880:sample_rate=48000:duration=2"};
    blue.insert(blue.end(), enc.begin(), enc.end());
    blue.insert(blue.end(), {"-c:a", "aac", "-ac", "2", "-shortest", (*media / "blue.mp4").string()});
    make(blue);
    // Has no audio, and a picture size that differs from the other clips and from the plan that
    // uses it, so this layer has to be scaled.
    auto pattern = std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y",
                                            "-f",           "lavfi",     "-i",    "testsrc2=s=192x108:r=25:d=2"};
    pattern.insert(pattern.end(), enc.begin(), enc.end());
    pattern.push_back((*media / "pattern.mp4").string());
    make(pattern);
  }

  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }

  // One map serves several plans, as entries that a plan does not use are allowed. Building it
  // through json escapes characters in the paths that would break the text.
  std::string media_map() const {
    return json{{"red", (*media / "red.mp4").string()},
                {"blue", (*media / "blue.mp4").string()},
                {"pattern", (*media / "pattern.mp4").string()}}
        .dump();
  }

  static json probe(const std::string& file) {
    // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames does not rest on
    // what the container claims. It prints that count, the frame rate and the sample rate as
    // strings but width, height and channels as numbers, which is why the tests compare with both
    // kinds.
    const std::string out = run_output(real_ffprobe(), {"-v", "error", "-count_frames", "-show_entries",
                                                        "stream=codec_type,codec_name,width,height,r_frame_rate,"
                                                        "nb_read_frames,sample_rate,channels,pix_fmt",
                                                        "-of", "json", file});
    return json::parse(out);
  }

  // A 2x2 block of frame n as RGB (chroma subsampling needs even sizes); the first pixel is read.
  static std::string pixel(const std::string& file, int n) {
    // The comma inside eq() is escaped because a bare one would end the select filter. The crop
    // starts at 80:44, about the middle of a 160x90 picture, and 2x2 pixels of 3 bytes give a
    // 12-byte string.
    return run_output(real_ffmpeg(), {"-v", "error", "-threads", "1", "-i", file, "-vf",
                                      "select=eq(n\\," + std::to_string(n) + "),crop=2:2:80:44", "-frames:v", "1", "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
  }

  // Hashes decoded video frames, so two files compare equal when their pictures match, even if
  // their container bytes differ.
  static std::string framemd5(const std::string& file) {
    return run_output(real_ffmpeg(), {"-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "pipe:1"});
  }

  // Top-level box types in file order.
  static std::vector<std::string> top_boxes(const std::string& file) {
    const std::string bytes = read_file(file);
    std::vector<std::string> types;
    std::size_t at = 0;
    // An MP4 box starts with a 4-byte big-endian size, which includes the header, and a 4-byte
    // type. A first box of size 32 thus puts the next header at offset 32.
    while (at + 8 <= bytes.size()) {
      std::uint64_t size = 0;
      // The cast keeps bytes from 0x80 up from being sign-extended, which would set the high bits
      // of size.
      for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
      types.push_back(bytes.substr(at + 4, 4));
      // A size of 1 means that the real size is in the 8 bytes after the type, as used for very
      // large boxes.
      if (size == 1 && at + 16 <= bytes.size()) {
        size = 0;
        for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
      }
      // A size below the header's own 8 bytes cannot be stepped over. With 0, which marks a box
      // running to the end of the file, the loop would otherwise stand still.
      if (size < 8) break;
      at += size;
    }
    return types;
  }

  // Lists the entries a render left under its temporary directory. Tests expect none after success
  // and after failure; directory_iterator throws if tmp itself is gone.
  static std::vector<fs::path> scratch_left(const fs::path& tmp) {
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(tmp))
      if (e.path().filename().string().starts_with("wrenly-render-")) left.push_back(e.path());
    return left;
  }
};

// 40 frames at 25/1: red, a dissolve into the conformed 30 fps blue, blue; two audio spans.
const char* kDissolvePlan = R"({
  "v": 1, "frameRate": {"num": 25, "den": 1}, "width": 160, "height": 90, "fit": "letterbox",
  "durationFrames": 40,
  "media": {"blue": {"frameRate": {"num": 30, "den": 1}, "isVfr": false}},
  "video": [
    {"tlStart": 0, "tlEnd": 15, "layers": [
      {"mediaId": "red", "sourceStartFrame": 0, "conformed": false, "opacity": 1}]},
    {"tlStart": 15, "tlEnd": 25, "layers": [
      {"mediaId": "red", "sourceStartFrame": 15, "conformed": false, "opacity": 1,
       "transition": {"kind": "cross-dissolve", "progressStart": 0, "progressEnd": 1, "edge": null,
         "incoming": {"mediaId": "blue", "sourceStartFrame": 0, "conformed": true, "opacity": 1}}}]},
    {"tlStart": 25, "tlEnd": 40, "layers": [
      {"mediaId": "blue", "sourceStartFrame": 12, "conformed": true, "opacity": 1}]}],
  "audio": [
    {"mediaId": "red", "recStart": 0, "recDur": 40, "srcIn": 0, "gainDb": -6, "fadeInFrames": 5,
     "fadeOutFrames": 5},
    {"mediaId": "blue", "recStart": 20, "recDur": 20, "srcIn": 0, "gainDb": 0, "fadeInFrames": 0,
     "fadeOutFrames": 0}],
  "output": {"sampleRate": 48000, "channels": 2}})";

TEST_F(RealRender, DissolvePlanGivesTheFramesRateSizeAndSoundOfThePlan) {
  TempDir work;
  // Gives the render a temporary directory of its own, so leftovers from another process cannot
  // affect the scratch check.
  ScopedTmpdir tmp(work / "tmp");
  FakeApp app;
  app.paths_.executable_dir = fs::path(real_ffmpeg()).parent_path();
  // The space in the name shows that the path reaches ffmpeg as one argument.
  const std::string out = (work / "dissolve render.mp4").string();
  auto r = run_sidecar_render(app, kDissolvePlan, media_map(), out);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, out);
  EXPECT_TRUE(scratch_left(work / "tmp").empty());

  const json p = probe(out);
  ASSERT_EQ(p["streams"].size(), 2u) << p.dump();
  const json& v = p["streams"][0];
  const json& a = p["streams"][1];
  EXPECT_EQ(v["codec_type"], "video");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["width"], 160);
  EXPECT_EQ(v["height"], 90);
  EXPECT_EQ(v["r_frame_rate"], "25/1");
  // The segments last 15, 10 and 15 frames, which makes 40.
  EXPECT_EQ(v["nb_read_frames"], "40");
  EXPECT_EQ(a["codec_type"], "audio");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_EQ(a["sample_rate"], "48000");
  EXPECT_EQ(a["channels"], 2);

  const auto boxes = top_boxes(out);
  // With moov before mdat a player can start before it has the whole file. Both iterators come
  // from the same vector, so comparing them compares the positions of the boxes.
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat) << "the index must come first";

  // Red before, blue after, and the dissolve's middle frame a mix of both.
  const std::string before = pixel(out, 14), middle = pixel(out, 20), after = pixel(out, 25);
  ASSERT_EQ(before.size(), 12u);
  ASSERT_EQ(middle.size(), 12u);
  ASSERT_EQ(after.size(), 12u);
  // Where char is signed, a red of 254 would read as -2 and fail the comparison with 200, hence
  // the cast.
  auto R = [](const std::string& px) { return static_cast<unsigned char>(px[0]); };
  auto B = [](const std::string& px) { return static_cast<unsigned char>(px[2]); };
  EXPECT_GT(R(before), 200);
  EXPECT_LT(B(before), 60);
  EXPECT_GT(B(after), 200);
  EXPECT_LT(R(after), 60);
  EXPECT_GT(R(middle), 70);
  EXPECT_LT(R(middle), 190);
  EXPECT_GT(B(middle), 70);
  EXPECT_LT(B(middle), 190);

  // The same plan again gives the same pictures.
  const std::string again = (work / "again.mp4").string();
  ASSERT_TRUE(run_sidecar_render(app, kDissolvePlan, media_map(), again).has_value());
  const std::string md5 = framemd5(out);
  // Frames count from 0, so a line with timestamp 39 proves that the hash list reaches the
  // fortieth frame. Without this check two empty lists would compare as equal.
  EXPECT_NE(md5.find("0,         39,"), std::string::npos) << md5;
  EXPECT_EQ(md5, framemd5(again));
}

TEST_F(RealRender, FramingAndGradeFiltersRunInFfmpegWithoutAudio) {
  TempDir work;
  ScopedTmpdir tmp(work / "tmp");
  // Two stacked layers put grading, cropping, mirroring, rotation, opacity and an outgoing
  // transition without an incoming shot into one filter graph. The test is that ffmpeg accepts the
  // graph and gives the right frame count and size; colours are not compared.
  const std::string plan = R"({
    "v": 1, "frameRate": {"num": 25, "den": 1}, "width": 128, "height": 72, "fit": "crop",
    "durationFrames": 20, "audio": [], "output": {"sampleRate": 48000},
    "video": [{"tlStart": 0, "tlEnd": 20, "layers": [
      {"mediaId": "blue", "sourceStartFrame": 6, "conformed": true, "opacity": 1,
       "color": {"exposure": 0, "contrast": 1, "saturation": 1, "temperature": -30, "tint": 0}},
      {"mediaId": "pattern", "sourceStartFrame": 10, "conformed": false, "opacity": 0.8,
       "color": {"exposure": 0.3, "contrast": 1.1, "saturation": 0.9, "temperature": 20, "tint": 5},
       "geometry": {"crop": {"left": 0.1, "right": 0.05, "top": 0, "bottom": 0.1}, "width": 80, "height": 45,
                    "mirrorX": true, "mirrorY": true, "centreX": -50, "centreY": 20, "rotation": 30},
       "transition": {"progressStart": 0.5, "progressEnd": 0.75, "edge": "out"}}]}]})";
  const std::string out = (work / "framed.mp4").string();
  // Calls the renderer with a given ffmpeg and so skips the search for one. The false says that
  // VideoToolbox is not to be used.
  auto r = render_blocking(plan, media_map(), out, FfmpegInfo{real_ffmpeg(), false}, 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  const json p = probe(out);
  // An empty audio list gives a file with no audio stream, not a silent one.
  ASSERT_EQ(p["streams"].size(), 1u) << p.dump();
  EXPECT_EQ(p["streams"][0]["nb_read_frames"], "20");
  EXPECT_EQ(p["streams"][0]["width"], 128);
  EXPECT_EQ(p["streams"][0]["height"], 72);
  EXPECT_TRUE(scratch_left(work / "tmp").empty());
}

TEST_F(RealRender, AMissingMediaFileFailsWithFfmpegsMessageAndLeavesNothing) {
  TempDir work;
  ScopedTmpdir tmp(work / "tmp");
  const std::string plan = R"({
    "v": 1, "frameRate": {"num": 25, "den": 1}, "width": 64, "height": 36, "fit": "crop",
    "durationFrames": 10, "audio": [], "output": {"sampleRate": 48000},
    "video": [{"tlStart": 0, "tlEnd": 10, "layers": [
      {"mediaId": "gone", "sourceStartFrame": 0, "conformed": false, "opacity": 1}]}]})";
  // The id is mapped, so the plan passes its checks and the failure comes from ffmpeg when it
  // opens the file.
  const std::string missing = (work / "gone.mp4").string();
  const std::string out = (work / "out.mp4").string();
  auto r = render_blocking(plan, json{{"gone", missing}}.dump(), out, FfmpegInfo{real_ffmpeg(), false}, 4);
  ASSERT_FALSE(r.has_value());
  // The error begins with the exit code and the full command line; ffmpeg's own output follows on
  // new lines.
  EXPECT_TRUE(r.error().starts_with("ffmpeg exited 1: " + real_ffmpeg() + " -hide_banner -loglevel error -y -f lavfi"))
      << r.error();
  EXPECT_NE(r.error().find("\n" + missing + ": No such file or directory"), std::string::npos) << r.error();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(scratch_left(work / "tmp").empty());
}

}  // namespace

// Graded clips through a real render, each middle frame against the monitors'
// grade maths applied to ffmpeg's own decode of the source frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg_runner.hpp"
#include "pipeline.hpp"
#include "test_support.hpp"

namespace {

using namespace sw;
using namespace sw::test;
using nlohmann::json;

struct GradeValues {
  double exposure = 0, contrast = 1, saturation = 1, temperature = 0, tint = 0;
};

// The compositor's fragment stage: exposure, temperature and tint, contrast,
// saturation with Rec. 709 luma, one clamp at the end.
std::array<double, 3> grade_pixel(std::array<double, 3> c, const GradeValues& g) {
  const double gain = std::exp2(g.exposure);
  for (auto& v : c) v *= gain;
  c[0] += g.temperature / 333;
  c[1] += g.tint / 333;
  c[2] -= g.temperature / 333;
  for (auto& v : c) v = (v - 0.5) * g.contrast + 0.5;
  const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  for (auto& v : c) v = std::clamp(luma + (v - luma) * g.saturation, 0.0, 1.0);
  return c;
}

std::string rgb_frame(const std::string& file, int frame) {
  return run_output(real_ffmpeg(), {"-v", "error", "-i", file, "-vf", "select=eq(n\\," + std::to_string(frame) + ")",
                                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

struct Stats {
  std::array<double, 3> mad{};     // mean absolute difference per channel, in 8-bit levels
  std::array<double, 3> spread{};  // standard deviation per channel of the rendered frame
  std::array<double, 3> ref_spread{};
};

Stats compare(const std::string& rendered, const std::string& source, const GradeValues& g) {
  Stats s;
  const std::size_t n = rendered.size() / 3;
  std::array<double, 3> sum{}, sum2{}, rsum{}, rsum2{};
  for (std::size_t i = 0; i < n; ++i) {
    std::array<double, 3> src{};
    for (int k = 0; k < 3; ++k) src[k] = static_cast<unsigned char>(source[i * 3 + k]) / 255.0;
    const auto want = grade_pixel(src, g);
    for (int k = 0; k < 3; ++k) {
      const double got = static_cast<unsigned char>(rendered[i * 3 + k]);
      const double ref = std::round(want[k] * 255);
      s.mad[k] += std::abs(got - ref);
      sum[k] += got;
      sum2[k] += got * got;
      rsum[k] += ref;
      rsum2[k] += ref * ref;
    }
  }
  for (int k = 0; k < 3; ++k) {
    s.mad[k] /= static_cast<double>(n);
    const double m = sum[k] / n, rm = rsum[k] / n;
    s.spread[k] = std::sqrt(std::max(0.0, sum2[k] / n - m * m));
    s.ref_spread[k] = std::sqrt(std::max(0.0, rsum2[k] / n - rm * rm));
  }
  return s;
}

// The bounds, in 8-bit levels of mean absolute difference per channel. The
// source is a mid-tone pattern (levels 64..191), so no step of either side
// clips and only the filters' own maths and the codec separate the two:
// - exposure: the same multiply; what is left is 4:2:0 chroma and x264 (about 2).
// - contrast: lutyuv scales luma about 128 only, while the monitors scale each
//   RGB channel about mid-grey, which also raises saturation (measured 8 to 18).
// - saturation: chroma about 128 in YUV against Rec. 709 luma in RGB (about 5).
// - temperature, tint: the same even shift in every range of colorbalance; what
//   is left is the codec's share (measured under 2.5).
// - all together: the colour shift is carried through contrast and saturation as
//   the monitors order them; what is left is lutyuv's luma-only contrast, as
//   above (measured 6 to 11).
struct GradeCase {
  const char* name;
  GradeValues g;
  double bound;
};

const GradeCase kCases[] = {
    {"exposure up", {0.3, 1, 1, 0, 0}, 5},
    {"exposure down", {-0.5, 1, 1, 0, 0}, 5},
    {"contrast", {0, 1.25, 1, 0, 0}, 24},
    {"saturation", {0, 1, 0.5, 0, 0}, 9},
    {"temperature", {0, 1, 1, 40, 0}, 5},
    {"tint", {0, 1, 1, 0, -40}, 5},
    {"exposure and temperature", {0.3, 1, 1, 40, 0}, 5},
    {"all together", {0.3, 1.2, 0.7, 30, -15}, 15},
};

constexpr int kSegmentFrames = 4;

class GradeRender : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(GradeRender, EveryClipShowsItsGradedPicture) {
  const auto [width, height] = GetParam();
  TempDir work;
  ScopedTmpdir tmp(work / "tmp");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string src = (work / "mid.mp4").string();
  auto made =
      run_ffmpeg(real_ffmpeg(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=s=" + size + ":r=24:d=2,lutrgb=r=val/2+64:g=val/2+64:b=val/2+64", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-crf", "4", "-pix_fmt", "yuv420p", src});
  ASSERT_TRUE(made.has_value()) << made.error();

  json segments = json::array();
  int k = 0;
  for (const auto& c : kCases) {
    segments.push_back({{"tlStart", k * kSegmentFrames},
                        {"tlEnd", (k + 1) * kSegmentFrames},
                        {"layers",
                         {{{"mediaId", "mid"},
                           {"sourceStartFrame", k * 5},
                           {"conformed", false},
                           {"opacity", 1},
                           {"color",
                            {{"exposure", c.g.exposure},
                             {"contrast", c.g.contrast},
                             {"saturation", c.g.saturation},
                             {"temperature", c.g.temperature},
                             {"tint", c.g.tint}}}}}}});
    ++k;
  }
  const json plan = {{"v", 1},
                     {"frameRate", {{"num", 24}, {"den", 1}}},
                     {"width", width},
                     {"height", height},
                     {"fit", "letterbox"},
                     {"durationFrames", k * kSegmentFrames},
                     {"audio", json::array()},
                     {"output", {{"sampleRate", 48000}}},
                     {"video", segments}};
  const std::string out = (work / "graded.mp4").string();
  auto r = render_blocking(plan.dump(), json{{"mid", src}}.dump(), out, FfmpegInfo{real_ffmpeg(), false}, 4);
  ASSERT_TRUE(r.has_value()) << r.error();

  k = 0;
  for (const auto& c : kCases) {
    const int middle = kSegmentFrames / 2;
    const std::string rendered = rgb_frame(out, k * kSegmentFrames + middle);
    const std::string source = rgb_frame(src, k * 5 + middle);
    ++k;
    ASSERT_EQ(rendered.size(), static_cast<std::size_t>(width * height * 3)) << c.name;
    ASSERT_EQ(source.size(), rendered.size()) << c.name;
    const Stats s = compare(rendered, source, c.g);

    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_LT(s.mad[ch], c.bound) << c.name << " at " << size << ", channel "
                                    << "RGB"[ch];
      // The pattern has structure in every channel; a flat frame has none.
      EXPECT_GT(s.spread[ch], 0.5 * s.ref_spread[ch]) << c.name << " at " << size << ", channel "
                                                      << "RGB"[ch];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GradeRender, ::testing::Values(std::pair{320, 180}, std::pair{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.second) + "p"; });

}  // namespace

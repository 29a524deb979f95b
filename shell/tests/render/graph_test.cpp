/*
 * Pins the exact ffmpeg argument lists and filter strings that a RenderPlan turns into, comparing
 * text without running ffmpeg. The early tests check the pieces alone: encoder options, the filter
 * chain of one shot, transition fades, concat lines and media inputs. The BuildRenderGraph tests
 * then check how build_render_graph joins those pieces into one job per segment, a concat list and
 * an optional audio mix. Input 0 of a video job is the black base, so media inputs count from 1,
 * while the audio mix counts its inputs from 0. Since whole strings are compared, a change in
 * filter order, rounding or number of decimals shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffmpeg_locator.hpp"
#include "graph.hpp"
#include "layer_chain.hpp"

namespace {

using namespace sw;
using Args = std::vector<std::string>;

// The media table stays empty, so a shot's start frame is converted at the plan's own rate unless
// a test adds an entry. There are no segments either, and build_render_graph refuses such a plan,
// so tests of the whole graph fill in video first.
RenderPlan small_plan(Fit fit = Fit::letterbox) {
  RenderPlan p;
  p.v = 1;
  p.frameRate = {30000, 1001};
  p.width = 640;
  p.height = 360;
  p.fit = fit;
  return p;
}

// With no geometry set, the plan's fit decides the framing. Setting geometry on the result
// replaces the fit altogether.
Shot plain_shot(const std::string& id = "m") {
  Shot s;
  s.mediaId = id;
  return s;
}

// The centre is an offset from the middle of the frame, with positive y pointing up. In a 640x360
// frame, box(400, 300, 100, 50) has its left edge at 320+100-200 = 220 and its top at 180-50-150 =
// -20.
Geometry box(double w, double h, double cx = 0, double cy = 0, double rot = 0) {
  Geometry g;
  g.width = w;
  g.height = h;
  g.centreX = cx;
  g.centreY = cy;
  g.rotation = rot;
  return g;
}

// The label 1:v is the first media input, after the base at 0:v. A refused chain has no value to
// unwrap, so tests of refusals call layer_chain directly.
std::string chain(const RenderPlan& plan, const Shot& shot) { return layer_chain(plan, shot, "1:v", "l0").value(); }

// The software encoder takes the quality as it comes, with a fraction if there is one. The
// hardware scale runs the other way, from 100 down, and the results fit a slope of about 1.67 per
// step: 18 gives 70 and 30.5 gives 49. The parentheses around Args{...} keep the preprocessor from
// splitting the macro's arguments at the commas inside the braces.
TEST(EncoderArgs, SoftwareAndHardwareQuality) {
  EXPECT_EQ(encoder_args(false, 18, "veryfast"), (Args{"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"}));
  EXPECT_EQ(encoder_args(false, 18.5, "fast"), (Args{"-c:v", "libx264", "-preset", "fast", "-crf", "18.5"}));
  EXPECT_EQ(encoder_args(false, 0, "fast")[5], "0");
  EXPECT_EQ(encoder_args(true, 18, "fast"), (Args{"-c:v", "h264_videotoolbox", "-q:v", "70"}));
  EXPECT_EQ(encoder_args(true, 0, "fast")[3], "100");
  // By that slope 60 would land just below zero, so the result is held at 1.
  EXPECT_EQ(encoder_args(true, 60, "fast")[3], "1");
  EXPECT_EQ(encoder_args(true, 30.5, "fast")[3], "49");
}

// Letterbox shrinks the picture into the frame and fills the rest with transparent black, which
// needs the alpha of format=rgba before the pad. Crop enlarges the picture until it covers the
// frame and cuts off the excess, so it needs no pad.
TEST(LayerChain, FitWithoutGeometry) {
  EXPECT_EQ(chain(small_plan(), plain_shot()),
            "[1:v]scale=640:360:force_original_aspect_ratio=decrease,format=rgba,pad=640:360:(ow-iw)/2:(oh-ih)/2:"
            "color=black@0,format=rgba[l0]");
  EXPECT_EQ(chain(small_plan(Fit::crop), plain_shot()),
            "[1:v]scale=640:360:force_original_aspect_ratio=increase,crop=640:360,format=rgba[l0]");
  Shot neutral = plain_shot();
  // These are the neutral values, so a grade that is present but changes nothing must give the
  // same chain as no grade at all.
  neutral.color = Grade{0, 1, 1, 0, 0};
  EXPECT_EQ(chain(small_plan(Fit::crop), neutral),
            "[1:v]scale=640:360:force_original_aspect_ratio=increase,crop=640:360,format=rgba[l0]");
}

// Cropping and mirroring come before the scale, so crop fractions refer to the source picture. The
// grade comes before the pad and so never touches the transparent border, and opacity comes last
// to cover the finished frame.
TEST(LayerChain, FramingGradeAndOpacityInOrder) {
  Shot s = plain_shot();
  // A box of exactly the frame's size still gets its pad at 0:0, and the scale no longer keeps the
  // source's aspect ratio.
  s.geometry = box(640, 360);
  EXPECT_EQ(chain(small_plan(), s), "[1:v]scale=640:360,format=rgba,pad=640:360:0:0:color=black@0[l0]");

  Shot full = plain_shot();
  // This flag is what puts the fps step at the head of the chain; the other shots in these tests
  // leave it unset and get none.
  full.conformed = true;
  full.opacity = 0.75;
  // The colorbalance figures carry the later contrast and saturation steps. A fourth value of 50
  // shifts red up and blue down by 50*0.00429 = 0.2145, and contrast 1.2 makes that 0.2574. Its
  // luma, with Rec. 709 weights, is 0.2574*(0.2126-0.0722) = 0.0361, and saturation 0.8 pulls each
  // channel towards it: red 0.0361+0.8*(0.2574-0.0361) = 0.2131, green 0.0072, blue -0.1987.
  full.color = Grade{0.5, 1.2, 0.8, 50, 0};
  // The top edge falls 20 rows above the frame, so crop=400:280:0:20 drops those rows and the pad
  // places what is left at 220:0.
  full.geometry = box(400, 300, 100, 50);
  full.geometry->crop.left = 0.1;
  full.geometry->mirrorX = true;
  EXPECT_EQ(
      chain(small_plan(), full),
      "[1:v]fps=30000/1001:round=near,crop=iw*0.900000:ih*1.000000:iw*0.100000:ih*0.000000,hflip,scale=400:300,"
      "exposure=exposure=0.5000,format=yuv444p,lutyuv=y='clip((val-128)*1.2000+128,0,255)':u='clip((val-128)*"
      "0.8000+128,0,255)':v='clip((val-128)*0.8000+128,0,255)',"
      "colorbalance=rs=0.2131:gs=0.0072:bs=-0.1987:rm=0.2131:gm=0.0072:bm=-0.1987:rh=0.2131:gh=0.0072:bh=-0.1987,format=rgba,"
      "crop=400:280:0:20,pad=640:360:220:0:color=black@0,colorchannelmixer=aa=0.7500[l0]");
}

TEST(LayerChain, CropMirrorAndGradeFilters) {
  // The offsets 5 and 4 are the lengths of the two labels that chain() passes, so they must change
  // along with those labels.
  const auto filters_of = [](const Shot& s) {
    std::string c = chain(small_plan(), s);
    return c.substr(5, c.size() - 5 - 4);  // between "[1:v]" and "[l0]"
  };
  Shot s = plain_shot();
  s.geometry = box(640, 360);
  // The first two values cut from opposite sides: 0.1 and 0.1 leave a width of 1-0.1-0.1 = 0.8
  // that starts at 0.1.
  s.geometry->crop = {0.1, 0.1, 0, 0};
  EXPECT_EQ(filters_of(s),
            "crop=iw*0.800000:ih*1.000000:iw*0.100000:ih*0.000000,scale=640:360,format=rgba,"
            "pad=640:360:0:0:color=black@0");
  s.geometry->crop = {0.25, 0, 0, 0};
  s.geometry->mirrorY = true;
  EXPECT_EQ(filters_of(s),
            "crop=iw*0.750000:ih*1.000000:iw*0.250000:ih*0.000000,vflip,scale=640:360,format=rgba,"
            "pad=640:360:0:0:color=black@0");

  // The five grade values act in order as exposure, contrast of y around 128, scale of u and v
  // around 128, red against blue, and green. A filter is written once one of its values leaves
  // neutral, even if the printed figures round to zero, as with -0.01. In the case held at the
  // limit, 100*0.00429*3 = 1.287 exceeds 1, so it becomes 1.0000.
  struct GradeCase {
    Grade g;
    const char* filter;
  } grades[] = {
      {{0, 1, 1, 0, -20},
       "colorbalance=rs=0.0000:gs=-0.0858:bs=0.0000:rm=0.0000:gm=-0.0858:bm=0.0000:rh=0.0000:gh=-0.0858:bh=0.0000"},
      {{0, 1, 1, 49.95, 0},
       "colorbalance=rs=0.2143:gs=0.0000:bs=-0.2143:rm=0.2143:gm=0.0000:bm=-0.2143:rh=0.2143:gh=0.0000:bh=-0.2143"},
      {{0, 1, 1, -0.01, 0},
       "colorbalance=rs=-0.0000:gs=0.0000:bs=0.0000:rm=-0.0000:gm=0.0000:bm=0.0000:rh=-0.0000:gh=0.0000:bh=0.0000"},
      {{0, 1, 1, 33.3, 0},
       "colorbalance=rs=0.1429:gs=0.0000:bs=-0.1429:rm=0.1429:gm=0.0000:bm=-0.1429:rh=0.1429:gh=0.0000:bh=-0.1429"},
      {{0, 1, 1, 100, 0},
       "colorbalance=rs=0.4290:gs=0.0000:bs=-0.4290:rm=0.4290:gm=0.0000:bm=-0.4290:rh=0.4290:gh=0.0000:bh=-0.4290"},
      // Beyond what colorbalance takes, the shift is held at its limit rather than failing the job.
      {{0, 3, 1, 100, 0},
       "lutyuv=y='clip((val-128)*3.0000+128,0,255)':u='clip((val-128)*1.0000+128,0,255)':v='clip((val-128)*1.0000+"
       "128,0,255)',colorbalance=rs=1.0000:gs=0.0000:bs=-1.0000:rm=1.0000:gm=0.0000:bm=-1.0000:rh=1.0000:gh=0.0000:bh=-1.0000"},
      {{0, 1.2, 1, 0, 0},
       "lutyuv=y='clip((val-128)*1.2000+128,0,255)':u='clip((val-128)*1.0000+128,0,255)':v='clip((val-128)*1.0000+"
       "128,0,255)'"},
      {{0, 1, 0, 0, 0},
       "lutyuv=y='clip((val-128)*1.0000+128,0,255)':u='clip((val-128)*0.0000+128,0,255)':v='clip((val-128)*0.0000+"
       "128,0,255)'"},
      {{-1.25, 1, 1, 0, 0}, "exposure=exposure=-1.2500"},
      {{-1.25, 1, 1, 0, 10},
       "exposure=exposure=-1.2500,colorbalance=rs=0.0000:gs=0.0429:bs=0.0000:rm=0.0000:gm=0.0429:bm=0.0000:rh=0.0000:gh=0.0429:bh=0.0000"},
      {{0.25, 1, 0.5, 0, 0},
       "exposure=exposure=0.2500,format=yuv444p,lutyuv=y='clip((val-128)*1.0000+128,0,255)':u='clip((val-128)*"
       "0.5000+128,0,255)':v='clip((val-128)*0.5000+128,0,255)'"},
  };
  // The crop fit keeps the surrounding text constant and adds no transparent bars, so the format
  // step between exposure and lutyuv is the one without alpha.
  for (const auto& c : grades) {
    Shot g = plain_shot();
    g.color = c.g;
    EXPECT_EQ(chain(small_plan(Fit::crop), g),
              std::string("[1:v]scale=640:360:force_original_aspect_ratio=increase,crop=640:360,") + c.filter +
                  ",format=rgba[l0]");
  }
}

// Exposure hands on float RGB; the YUV step before lutyuv keeps the letterbox bars' alpha.
TEST(LayerChain, ExposureBeforeLutyuvGetsAnExplicitFormatStep) {
  Shot s = plain_shot();
  s.color = Grade{0.3, 1.2, 1, 0, 0};
  // Without geometry the pad runs before the grade, so the picture already has transparent bars
  // when exposure hands it on, and the step must be yuva444p.
  EXPECT_EQ(chain(small_plan(), s),
            "[1:v]scale=640:360:force_original_aspect_ratio=decrease,format=rgba,pad=640:360:(ow-iw)/2:(oh-ih)/2:"
            "color=black@0,exposure=exposure=0.3000,format=yuva444p,lutyuv=y='clip((val-128)*1.2000+128,0,255)':"
            "u='clip((val-128)*1.0000+128,0,255)':v='clip((val-128)*1.0000+128,0,255)',format=rgba[l0]");
  // With geometry the pad comes after the grade. There is no alpha to keep at that point, so plain
  // yuv444p is enough.
  s.geometry = box(640, 360);
  EXPECT_NE(chain(small_plan(), s).find("exposure=exposure=0.3000,format=yuv444p,lutyuv="), std::string::npos);
}

// Rotation happens on a square canvas whose side is the box's diagonal, so no corner is cut at any
// angle: 400x300 gives 500, and 200x100 gives 223.6, written as 224. Placement then works with
// that square instead of the box.
TEST(LayerChain, RotationAndPlacement) {
  // Half-pixel edges round towards positive infinity. The 501 square starts at 320-250.5 = 69.5,
  // which becomes 70, and at 180-250.5 = -70.5, which becomes -70, so 70 rows are cropped.
  const std::pair<Geometry, const char*> cases[] = {
      {box(400, 300, 0, 0, 90),
       "scale=400:300,format=rgba,rotate=1.570796327:c=none:ow=500:oh=500,crop=500:360:0:70,pad=640:360:70:0:"
       "color=black@0"},
      {box(401, 300, 0, 0, 90),
       "scale=401:300,format=rgba,rotate=1.570796327:c=none:ow=501:oh=501,crop=501:360:0:70,pad=640:360:70:0:"
       "color=black@0"},
      {box(200, 100, 0, 0, -45),
       "scale=200:100,format=rgba,rotate=-0.785398163:c=none:ow=224:oh=224,pad=640:360:208:68:"
       "color=black@0"},
      {box(100, 50, 0, 0, 90),
       "scale=100:50,format=rgba,rotate=1.570796327:c=none:ow=112:oh=112,pad=640:360:264:124:"
       "color=black@0"},
      {box(200, 100, 420), "scale=200:100,format=rgba,scale=640:360,colorchannelmixer=aa=0"},
      {box(200, 100, -300), "scale=200:100,format=rgba,crop=120:100:80:0,pad=640:360:0:130:color=black@0"},
      {box(0.4, -3), "scale=1:1,format=rgba,pad=640:360:320:180:color=black@0"},
  };
  // The box centred at 420 starts at 320+420-100 = 640, just past the right edge, and becomes a
  // fully transparent frame rather than a crop of no width. Sizes below one pixel, even negative
  // ones, are raised to 1.
  for (const auto& [g, filters] : cases) {
    Shot s = plain_shot();
    s.geometry = g;
    EXPECT_EQ(chain(small_plan(), s), std::string("[1:v]") + filters + "[l0]");
  }
  // The transparent replacement does not cut the chain short: the shot's own opacity step is still
  // appended after it.
  Shot outside = plain_shot();
  outside.geometry = box(200, 100, 500);
  outside.opacity = 0;
  EXPECT_EQ(chain(small_plan(), outside),
            "[1:v]scale=200:100,format=rgba,scale=640:360,colorchannelmixer=aa=0,colorchannelmixer=aa=0.0000[l0]");
}

TEST(LayerChain, OpacityAndNonFiniteValues) {
  Shot s = plain_shot();
  s.opacity = 0.5;
  EXPECT_TRUE(chain(small_plan(Fit::crop), s).ends_with(",format=rgba,colorchannelmixer=aa=0.5000[l0]"));
  // Full opacity writes no step at all.
  s.opacity = 1;
  EXPECT_TRUE(chain(small_plan(Fit::crop), s).ends_with(",format=rgba[l0]"));
  // Multiplying by pi before dividing by 180 gives about 3.1e308, beyond the largest double of
  // about 1.8e308, so the angle becomes infinite and cannot be printed.
  s.geometry = box(10, 10, 0, 0, 1e308);  // degrees to radians overflows
  auto refused = layer_chain(small_plan(), s, "1:v", "l0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("a fixed-point number"), std::string::npos);
}

// The arguments are the direction (true fades out), the progress at both ends of the segment, and
// the segment's length in seconds. The whole transition lasts length/(to-from): going from 0 to
// 0.5 in 1 second makes a 2 second ramp.
TEST(TransitionFade, RampSpansTheWholeTransition) {
  using L = std::vector<std::string>;
  EXPECT_EQ(transition_fade(false, 0, 0.5, 1).value(), L{"fade=t=in:st=0:d=2.000000:alpha=1"});
  // A segment that begins inside the transition is moved to its place in the ramp and back again.
  // Here progress 0.5 of 2 seconds shifts the timestamps by 1 second, so the fade can still start
  // at 0 and continue where the previous segment stopped.
  EXPECT_EQ(transition_fade(false, 0.5, 1, 1).value(),
            (L{"setpts=PTS+1.000000/TB", "fade=t=in:st=0:d=2.000000:alpha=1", "setpts=PTS-1.000000/TB"}));
  EXPECT_EQ(transition_fade(true, 0.5, 1, 1).value(),
            (L{"setpts=PTS+1.000000/TB", "fade=t=out:st=0:d=2.000000:alpha=1", "setpts=PTS-1.000000/TB"}));
  // The length is 0.5/(1/3) = 1.5 seconds and the shift is a third of that, 0.5.
  EXPECT_EQ(transition_fade(false, 1.0 / 3, 2.0 / 3, 0.5).value(),
            (L{"setpts=PTS+0.500000/TB", "fade=t=in:st=0:d=1.500000:alpha=1", "setpts=PTS-0.500000/TB"}));
  // With no progress to ramp over, the fade becomes a constant alpha: 1-0.25 = 0.75 when fading
  // out. Progress past 1 is held at 1, and a range that runs backwards is handled the same way.
  EXPECT_EQ(transition_fade(true, 0.25, 0.25, 1).value(), L{"colorchannelmixer=aa=0.7500"});
  EXPECT_EQ(transition_fade(false, 1.2, 1.2, 1).value(), L{"colorchannelmixer=aa=1.0000"});
  EXPECT_EQ(transition_fade(true, 1.2, 1.0, 1).value(), L{"colorchannelmixer=aa=0.0000"});
  EXPECT_FALSE(transition_fade(true, 0, 0.5, std::numeric_limits<double>::infinity()).has_value());
}

TEST(ConcatLine, QuotesAreEscaped) {
  EXPECT_EQ(concat_line("part-0000.mp4"), "file 'part-0000.mp4'\n");
  // Inside single quotes a quote cannot be escaped, so the name closes the quoting, adds \' and
  // opens it again.
  EXPECT_EQ(concat_line("it's.mp4"), "file 'it'\\''s.mp4'\n");
  EXPECT_EQ(concat_line(""), "file ''\n");
  EXPECT_EQ(segment_file_name(0), "part-0000.mp4");
  EXPECT_EQ(segment_file_name(12), "part-0012.mp4");
  // Four digits is a minimum width; longer numbers are not cut.
  EXPECT_EQ(segment_file_name(10000), "part-10000.mp4");
  EXPECT_EQ(base_args(), (Args{"-hide_banner", "-loglevel", "error", "-y"}));
}

TEST(MediaInput, SeekAtTheMediaRateLengthAtThePlanRate) {
  RenderPlan plan = small_plan();
  MediaPathLookup lookup = [](const std::string& id) { return "/media/" + id + ".mov"; };
  // The segment lasts 48*1001/30000 = 1.6016 seconds, and the input is read for one second more,
  // 2.6016. The seek is 100*1001/30000 = 3.336667, at the plan's rate because this media has no
  // entry.
  BuildContext ctx{plan, 48 * 1001 / 30000.0, lookup};
  Args args;
  Shot s = plain_shot();
  s.sourceStartFrame = 100;
  EXPECT_EQ(add_media_input(ctx, s, args).value(), 1u);
  EXPECT_EQ(args, (Args{"-ss", "3.336667", "-t", "2.601600", "-i", "/media/m.mov"}));

  RenderPlan p24 = small_plan();
  p24.frameRate = {24, 1};
  // The start frame counts frames of the media: 50/25 = 2 seconds, where the plan's 24 would give
  // 2.083333.
  p24.media["m"] = MediaRate{{25, 1}, false};
  BuildContext ctx24{p24, 1.0, lookup};
  args.clear();
  s.sourceStartFrame = 50;
  EXPECT_EQ(add_media_input(ctx24, s, args).value(), 1u);
  s.sourceStartFrame = 0;
  s.mediaId = "other";
  // The context does the numbering, so a second input through it becomes 2. Clearing args does not
  // restart the count.
  EXPECT_EQ(add_media_input(ctx24, s, args).value(), 2u);
  EXPECT_EQ(args, (Args{"-ss", "2.000000", "-t", "2.000000", "-i", "/media/m.mov", "-ss", "0.000000", "-t", "2.000000",
                        "-i", "/media/other.mov"}));
}

// Thread counts stay at their defaults, under which no thread options are written.
RenderSettings settings() {
  return {[](const std::string& id) { return "/media/" + id; }, 18, false};
}

// The first segment is 48/24 = 2 seconds long, but the base and the media both run for 3, and
// -frames:v 48 makes the exact cut. The spare second keeps an input from ending before the last
// frame.
TEST(BuildRenderGraph, SegmentJobArguments) {
  RenderPlan plan = small_plan();
  plan.frameRate = {24, 1};
  plan.width = 1920;
  plan.height = 1080;
  Segment seg{0, 48, {}};
  Layer layer;
  layer.shot = plain_shot();
  layer.shot.sourceStartFrame = 100;
  seg.layers.push_back(layer);
  // A segment without layers still yields a job, so a gap in the timeline becomes black frames and
  // the parts keep their positions. Its length is (60-48)/24 = 0.5 seconds plus the spare one.
  plan.video = {seg, Segment{48, 60, {}}};
  plan.media["m"] = MediaRate{{24, 1}, false};

  auto graph = build_render_graph(plan, settings()).value();
  ASSERT_EQ(graph.jobs.size(), 2u);
  EXPECT_EQ(graph.jobs[0].output, "part-0000.mp4");
  EXPECT_EQ(graph.jobs[0].args,
            (Args{"-hide_banner",
                  "-loglevel",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "color=c=black:s=1920x1080:r=24/1:d=3.000000",
                  "-ss",
                  "4.166667",
                  "-t",
                  "3.000000",
                  "-i",
                  "/media/m",
                  "-filter_complex",
                  "[0:v]format=rgba[base0];[1:v]scale=1920:1080:force_original_aspect_ratio=decrease,format=rgba,"
                  "pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black@0,format=rgba[l0];[base0][l0]overlay=0:0:format=auto"
                  "[stack0];[stack0]format=yuv420p[vout]",
                  "-map",
                  "[vout]",
                  "-frames:v",
                  "48",
                  "-r",
                  "24/1",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-crf",
                  "18",
                  "-an",
                  "part-0000.mp4"}));
  EXPECT_EQ(graph.jobs[1].args, (Args{"-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=black:s=1920x1080:r=24/1:d=1.500000",
                                      "-filter_complex",
                                      "[0:v]format=rgba[base0];[base0]format=yuv420p[vout]",
                                      "-map",
                                      "[vout]",
                                      "-frames:v",
                                      "12",
                                      "-r",
                                      "24/1",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "veryfast",
                                      "-crf",
                                      "18",
                                      "-an",
                                      "part-0001.mp4"}));
  // The names are bare, in job order, and that order is the order of the finished film.
  EXPECT_EQ(graph.concat_list, "file 'part-0000.mp4'\nfile 'part-0001.mp4'\n");
  EXPECT_FALSE(graph.audio.has_value());

  // Jobs that run side by side get their share of the processors for decoders, filters and encoder.
  RenderSettings shared = settings();
  // Job 1 has no media input, so the count shows up just twice: for the filter graph, which takes
  // the same number while filter_threads is unset, and for the encoder.
  shared.threads_per_job = 2;
  const auto shared_graph = build_render_graph(plan, shared).value();
  EXPECT_EQ(shared_graph.jobs[1].args, (Args{"-hide_banner",
                                             "-loglevel",
                                             "error",
                                             "-y",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "color=c=black:s=1920x1080:r=24/1:d=1.500000",
                                             "-filter_complex_threads",
                                             "2",
                                             "-filter_complex",
                                             "[0:v]format=rgba[base0];[base0]format=yuv420p[vout]",
                                             "-map",
                                             "[vout]",
                                             "-frames:v",
                                             "12",
                                             "-r",
                                             "24/1",
                                             "-c:v",
                                             "libx264",
                                             "-preset",
                                             "veryfast",
                                             "-crf",
                                             "18",
                                             "-threads",
                                             "2",
                                             "-an",
                                             "part-0001.mp4"}));
  // The decoder's threads stand before its input; the filter graph may get its own count.
  shared.filter_threads = 4;
  // Index 8 skips the four base arguments and the four that describe the black source.
  const Args media = build_render_graph(plan, shared).value().jobs[0].args;
  EXPECT_EQ(Args(media.begin() + 8, media.begin() + 18), (Args{"-threads", "2", "-ss", "4.166667", "-t", "3.000000",
                                                               "-i", "/media/m", "-filter_complex_threads", "4"}));

  RenderSettings hw = settings();
  hw.videotoolbox = true;
  auto hw_graph = build_render_graph(plan, hw).value();
  // This reference points into hw_graph, which must therefore be a named variable; with a
  // temporary it would dangle.
  const Args& a = hw_graph.jobs[1].args;
  EXPECT_EQ(Args(a.end() - 6, a.end()), (Args{"-c:v", "h264_videotoolbox", "-q:v", "70", "-an", "part-0001.mp4"}));
}

TEST(BuildRenderGraph, DissolvesWireTheirLabels) {
  RenderPlan plan = small_plan(Fit::crop);
  plan.frameRate = {24, 1};
  Layer bottom;
  bottom.shot = plain_shot("a");
  Layer dissolve;
  dissolve.shot = plain_shot("b");
  // The segment covers the second half of the dissolve in 1 second, so the fade is 2 seconds long
  // and shifted by 1. The outgoing shot b stays opaque beneath while c fades in above it, so the
  // background never shows through.
  dissolve.transition = Transition{0.5, 1, plain_shot("c"), Edge::out};
  Layer one_sided;
  one_sided.shot = plain_shot("d");
  // With no second shot, the layer's own picture is faded, here in, over whatever lies below.
  one_sided.transition = Transition{0, 0.5, std::nullopt, Edge::in};
  plan.video = {Segment{0, 24, {bottom, dissolve, one_sided}}};

  auto job = build_render_graph(plan, settings()).value().jobs[0];
  const std::string fit = "scale=640:360:force_original_aspect_ratio=increase,crop=640:360,format=rgba";
  const auto at = std::find(job.args.begin(), job.args.end(), "-filter_complex");
  // Must hold before the next line reads the element after it.
  ASSERT_NE(at, job.args.end());
  EXPECT_EQ(*(at + 1),
            "[0:v]format=rgba[base0];[1:v]" + fit +
                "[l0];[base0][l0]overlay=0:0:format=auto[stack0];"
                "[2:v]" +
                fit + "[l1a];[3:v]" + fit +
                "[l1b];"
                "[l1b]setpts=PTS+1.000000/TB,fade=t=in:st=0:d=2.000000:alpha=1,setpts=PTS-1.000000/TB[l1bp];"
                "[stack0][l1a]overlay=0:0:format=auto[stack1a];[stack1a][l1bp]overlay=0:0:format=auto[stack1];"
                "[4:v]" +
                fit +
                "[l2a];[l2a]fade=t=in:st=0:d=2.000000:alpha=1[l2];"
                "[stack1][l2]overlay=0:0:format=auto[stack2];[stack2]format=yuv420p[vout]");
  // Each shot gets its own input in the order the graph uses it, the incoming shot c directly
  // after b.
  const Args inputs(job.args.begin() + 8, at);
  EXPECT_EQ(inputs, (Args{"-ss", "0.000000", "-t",  "2.000000", "-i",  "/media/a", "-ss", "0.000000",
                          "-t",  "2.000000", "-i",  "/media/b", "-ss", "0.000000", "-t",  "2.000000",
                          "-i",  "/media/c", "-ss", "0.000000", "-t",  "2.000000", "-i",  "/media/d"}));
}

TEST(BuildRenderGraph, AudioMix) {
  RenderPlan plan = small_plan();
  plan.frameRate = {24, 1};
  plan.durationFrames = 96;
  plan.output.sampleRate = 48000;
  plan.video = {Segment{0, 96, {}}};
  plan.media["m"] = MediaRate{{25, 1}, false};
  // The first span is sought at 50/25 = 2 seconds by the media's rate, but its length of 48/24 = 2
  // and its delay of 24/24 = 1 second follow the plan's rate. The second has a 48 frame fade-out
  // in a 24 frame span, so the fade's start is held at 0 while its 2 second length stays. A gain
  // of 0 writes no volume step.
  plan.audio = {AudioSpan{"m", 24, 48, 50, -6, 12, 0}, AudioSpan{"n", 0, 24, 0, 0, 0, 48}};

  auto mix = build_render_graph(plan, settings()).value().audio.value();
  // Audio inputs are read for half a second beyond their span, and atrim makes the exact cut.
  EXPECT_EQ(mix.inputs, (Args{"-ss", "2.000000", "-t", "2.500000", "-i", "/media/m", "-ss", "0.000000", "-t",
                              "1.500000", "-i", "/media/n"}));
  EXPECT_EQ(mix.chains,
            (Args{"[0:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,atrim=0:2.000000,"
                  "asetpts=PTS-STARTPTS,volume=-6.00dB,afade=t=in:st=0:d=0.500000,adelay=1000|1000[a0]",
                  "[1:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,atrim=0:1.000000,"
                  "asetpts=PTS-STARTPTS,afade=t=out:st=0.000000:d=2.000000,adelay=0|0[a1]",
                  "[a0][a1]amix=inputs=2:duration=longest:normalize=0,atrim=0:4.000000,asetpts=PTS-STARTPTS[aout]"}));
}

TEST(BuildRenderGraph, Refusals) {
  RenderPlan plan = small_plan();
  plan.v = 2;
  // A segment is present so that the version is the one thing left to refuse.
  plan.video = {Segment{0, 1, {}}};
  EXPECT_EQ(build_render_graph(plan, settings()).error(), "unsupported render plan version 2");
  plan.v = 1;
  plan.video.clear();
  EXPECT_EQ(build_render_graph(plan, settings()).error(), "the render plan has no video segments (empty sequence)");

  plan.video = {Segment{0, 24, {}}};
  plan.frameRate = {0, 1};  // every time becomes infinite
  auto refused = build_render_graph(plan, settings());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the render plan gives a value that is not finite (inf): expected a fixed-point number");

  // Restoring the plan's rate makes the segment's own times finite again, leaving the media's zero
  // rate as the cause of the refusal.
  plan.frameRate = {24, 1};
  plan.media["m"] = MediaRate{{0, 1}, false};
  Layer l;
  l.shot = plain_shot();
  l.shot.sourceStartFrame = 0;  // 0 * 1 / 0 is NaN
  plan.video[0].layers = {l};
  EXPECT_EQ(build_render_graph(plan, settings()).error(),
            "the render plan gives a value that is not finite (NaN): expected a fixed-point number");
}

}  // namespace

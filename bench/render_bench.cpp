// Times the desktop render of a 1080p30 plan (20 graded clips, 2 dissolves,
// 30 s) against one libx264 encode of the same frames from raw, against one
// ffmpeg process doing the whole job in one filter graph, and against itself
// with one worker. Prints ratios measured in this one run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg_runner.hpp"
#include "graph.hpp"
#include "layer_chain.hpp"
#include "number_format.hpp"
#include "pipeline.hpp"
#include "plan.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kClips = 20, kClipFrames = 45, kDissolveFrames = 15, kSources = 4;

double children_cpu() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Wall seconds; the CPU seconds of the ffmpeg children go to `cpu` (shows how much a busy machine distorts the wall figures).
double seconds_of(const std::function<void()>& f, double& cpu) {
  const double c0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  cpu = children_cpu() - c0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class T>
void must(const std::expected<T, std::string>& r) {
  if (!r) {
    std::cerr << r.error() << "\n";
    std::exit(1);
  }
}

json shot(int clip, double start) {
  return {{"mediaId", "s" + std::to_string(clip % kSources)},
          {"sourceStartFrame", start},
          {"conformed", false},
          {"opacity", 1},
          {"color",
           {{"exposure", 0.1 * (clip % 3)}, {"contrast", 1.1}, {"saturation", 0.9 + 0.05 * (clip % 4)},
            {"temperature", 10.0 * (clip % 5) - 20}, {"tint", 5}}}};
}

// Clips of 45 frames; the edits after clips 6 and 13 are dissolves of 15 frames taken from both neighbours.
json make_plan() {
  json video = json::array();
  int t = 0;
  for (int c = 0; c < kClips; ++c) {
    const double src = 30.0 * (c / kSources);  // each source is used at several offsets
    const bool dissolve_in = c == 7 || c == 14;
    const bool dissolve_out = c == 6 || c == 13;
    const int body = kClipFrames - (dissolve_in ? kDissolveFrames / 2 + 1 : 0) - (dissolve_out ? kDissolveFrames / 2 : 0);
    const double body_start = src + (dissolve_in ? kDissolveFrames / 2 + 1 : 0);
    json layer = shot(c, body_start);
    video.push_back({{"tlStart", t}, {"tlEnd", t + body}, {"layers", json::array({layer})}});
    t += body;
    if (dissolve_out) {
      json out = shot(c, body_start + body);
      out["transition"] = {{"progressStart", 0}, {"progressEnd", 1}, {"incoming", shot(c + 1, 30.0 * ((c + 1) / kSources))}};
      video.push_back({{"tlStart", t}, {"tlEnd", t + kDissolveFrames}, {"layers", json::array({out})}});
      t += kDissolveFrames;
    }
  }
  return {{"v", 1},           {"frameRate", {{"num", 30}, {"den", 1}}}, {"width", 1920}, {"height", 1080},
          {"fit", "letterbox"}, {"durationFrames", t},                   {"video", video}, {"audio", json::array()},
          {"output", {{"sampleRate", 48000}}}};
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
  return out;
}

// The same segments as one ffmpeg process: every segment's layers, trimmed and concatenated.
std::vector<std::string> one_process_args(const sw::RenderPlan& plan, const sw::MediaPathLookup& path,
                                          const std::string& output) {
  std::vector<std::string> inputs, chains, outs;
  unsigned input = 0;
  const double fps = plan.frameRate.num / plan.frameRate.den;
  for (std::size_t k = 0; k < plan.video.size(); ++k) {
    const auto& seg = plan.video[k];
    const double frames = seg.tlEnd - seg.tlStart, secs = frames / fps;
    const std::string p = "s" + std::to_string(k);
    inputs.insert(inputs.end(), {"-f", "lavfi", "-i", "color=c=black:s=1920x1080:r=30/1:d=" + std::to_string(secs + 1)});
    chains.push_back("[" + std::to_string(input++) + ":v]format=rgba[" + p + "base]");
    std::string base = p + "base";
    sw::BuildContext ctx{plan, secs, path, input};
    for (std::size_t j = 0; j < seg.layers.size(); ++j) {
      const auto& layer = seg.layers[j];
      const std::string l = p + "l" + std::to_string(j);
      const unsigned i = sw::add_media_input(ctx, layer.shot, inputs).value();
      if (!layer.transition) {
        chains.push_back(sw::layer_chain(plan, layer.shot, std::to_string(i) + ":v", l).value());
        chains.push_back("[" + base + "][" + l + "]overlay=0:0:format=auto[" + l + "s]");
      } else {
        const unsigned i2 = sw::add_media_input(ctx, *layer.transition->incoming, inputs).value();
        chains.push_back(sw::layer_chain(plan, layer.shot, std::to_string(i) + ":v", l + "a").value());
        chains.push_back(sw::layer_chain(plan, *layer.transition->incoming, std::to_string(i2) + ":v", l + "b").value());
        chains.push_back("[" + l + "b]" +
                         join(sw::transition_fade(false, layer.transition->progressStart,
                                                  layer.transition->progressEnd, secs)
                                  .value(),
                              ",") +
                         "[" + l + "bp]");
        chains.push_back("[" + base + "][" + l + "a]overlay=0:0:format=auto[" + l + "sa]");
        chains.push_back("[" + l + "sa][" + l + "bp]overlay=0:0:format=auto[" + l + "s]");
      }
      base = l + "s";
    }
    input = ctx.next_input;
    chains.push_back("[" + base + "]trim=end_frame=" + sw::num_str(frames) + ",setpts=PTS-STARTPTS[" + p + "out]");
    outs.push_back("[" + p + "out]");
  }
  chains.push_back(join(outs, "") + "concat=n=" + std::to_string(outs.size()) + ":v=1:a=0,format=yuv420p[vout]");
  std::vector<std::string> args = sw::base_args();
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-filter_complex", join(chains, ";"), "-map", "[vout]", "-r", "30/1"});
  const auto enc = sw::encoder_args(false, 18, "veryfast");
  args.insert(args.end(), enc.begin(), enc.end());
  args.insert(args.end(), {"-an", "-movflags", "+faststart", output});
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string ffmpeg = argc > 1 ? argv[1] : "/usr/bin/ffmpeg";
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sw-render-bench";
  fs::create_directories(dir);
  const sw::FfmpegInfo info{ffmpeg, false};

  json map;
  for (int s = 0; s < kSources; ++s) {
    const std::string src = (dir / ("source" + std::to_string(s) + ".mp4")).string();
    map["s" + std::to_string(s)] = src;
    if (fs::exists(src)) continue;
    std::cerr << "making " << src << "\n";
    must(sw::run_ffmpeg(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=s=1920x1080:r=30:d=" + std::to_string(6 + 3 * s), "-c:v", "libx264",
                                 "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", src}));
  }
  const std::string plan_text = make_plan().dump();
  const std::string map_text = map.dump();
  const auto read = sw::read_render_plan(plan_text, map_text).value();
  const unsigned workers = sw::worker_count(std::thread::hardware_concurrency());

  const std::string out = (dir / "render.mp4").string();
  double c_render = 0, c_render1 = 0, c_one = 0, c_encode = 0;
  const double t_render =
      seconds_of([&] { must(sw::render_blocking(plan_text, map_text, out, info, workers)); }, c_render);
  const double t_render1 = seconds_of(
      [&] { must(sw::render_blocking(plan_text, map_text, (dir / "render1.mp4").string(), info, 1)); }, c_render1);

  const sw::MediaMap& mm = read.media_map;
  const auto args = one_process_args(read.plan, [&](const std::string& id) { return mm.at(id); },
                                     (dir / "one-process.mp4").string());
  const double t_one = seconds_of([&] { must(sw::run_ffmpeg(ffmpeg, args)); }, c_one);

  const std::string raw = (dir / "frames.yuv").string();
  must(sw::run_ffmpeg(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", out, "-f", "rawvideo", "-pix_fmt",
                               "yuv420p", raw}));
  const double t_encode = seconds_of([&] {
    must(sw::run_ffmpeg(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                 "-s", "1920x1080", "-r", "30", "-i", raw, "-c:v", "libx264", "-preset", "veryfast",
                                 "-crf", "18", (dir / "encode-only.mp4").string()}));
  }, c_encode);
  fs::remove(raw);

  std::printf("segments %zu, frames %d, workers %u, logical processors %u\n", read.plan.video.size(),
              static_cast<int>(read.plan.durationFrames), workers, std::thread::hardware_concurrency());
  std::printf("render %.2f s, render with 1 worker %.2f s, one process %.2f s, encode only %.2f s\n", t_render, t_render1,
              t_one, t_encode);
  std::printf("cpu of the ffmpeg children: render %.1f s, 1 worker %.1f s, one process %.1f s, encode only %.1f s\n",
              c_render, c_render1, c_one, c_encode);
  std::printf("(a) encode only / render      = %.2f (target >= 0.6 on 8 cores)\n", t_encode / t_render);
  std::printf("(b) one process / render      = %.2f (target >= 1.0)\n", t_one / t_render);
  std::printf("(c) 1 worker / default render = %.2f\n", t_render1 / t_render);
  return 0;
}

// Times the desktop render of a 1080p30 plan (20 graded clips, 2 dissolves,
// 30 s) against one ffmpeg process doing the whole job in one filter graph and
// against an MLT (melt) job of the same cuts, dissolves and grade. The phases
// run interleaved in rounds, in a rotating order, so a load swing on a shared
// machine does not fall on one side only; medians are compared with the goals.
#include <sys/resource.h>

#include <cstdlib>

#include <algorithm>
#include <fstream>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_memory.hpp"
#include "ffmpeg_runner.hpp"
#include "graph.hpp"
#include "layer_chain.hpp"
#include "number_format.hpp"
#include "pipeline.hpp"
#include "plan.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The frame counts are integers at 30 fps: 20 clips of 45 frames make 900 frames, or 30 s.
// make_plan and melt_args both name the dissolve clips 6/7 and 13/14 by number, so a change to the
// cuts has to be made in both.
constexpr int kClips = 20, kClipFrames = 45, kDissolveFrames = 15, kSources = 4;

// RUSAGE_CHILDREN counts only children that have ended and been waited for, so a phase has to wait
// for its processes before it returns. CPU time spent in this process itself is not included.
double children_cpu() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Wall seconds; the CPU seconds of the ffmpeg children go to `cpu` (shows how much a busy machine distorts the wall
// figures).
double seconds_of(const std::function<void()>& f, double& cpu) {
  const double c0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  cpu = children_cpu() - c0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class T>
void must(const std::expected<T, std::string>& r) {
  // Only the error side is looked at; a success value is dropped. A failed step ends the whole
  // benchmark, since medians with a missing run would mean nothing.
  if (!r) {
    std::cerr << r.error() << "\n";
    std::exit(1);
  }
}

// The grade depends on the clip number alone, so every run and every contender gets the same one.
// Clip 7, for example, uses source s3 with exposure 0.1, saturation 1.05 and temperature 0.
json shot(int clip, double start) {
  return {{"mediaId", "s" + std::to_string(clip % kSources)},
          {"sourceStartFrame", start},
          {"conformed", false},
          {"opacity", 1},
          {"color",
           {{"exposure", 0.1 * (clip % 3)},
            {"contrast", 1.1},
            {"saturation", 0.9 + 0.05 * (clip % 4)},
            {"temperature", 10.0 * (clip % 5) - 20},
            {"tint", 5}}}};
}

// Clips of 45 frames; the edits after clips 6 and 13 are dissolves of 15 frames taken from both neighbours.
json make_plan() {
  json video = json::array();
  int t = 0;
  for (int c = 0; c < kClips; ++c) {
    // Integer division: clips 0 to 3 start at frame 0, 4 to 7 at frame 30, and 16 to 19 at frame
    // 120. Together with the source chosen by clip % kSources, no two clips share both source and
    // offset.
    const double src = 30.0 * (c / kSources);  // each source is used at several offsets
    const bool dissolve_in = c == 7 || c == 14;
    const bool dissolve_out = c == 6 || c == 13;
    // The dissolve length is odd, so the outgoing clip gives up 7 frames and the incoming one 8.
    // Clip 6 keeps 38 and clip 7 keeps 37; with the 15 between them that is 90, the same as two
    // uncut clips, so the timeline stays at 900 frames.
    const int body =
        kClipFrames - (dissolve_in ? kDissolveFrames / 2 + 1 : 0) - (dissolve_out ? kDissolveFrames / 2 : 0);
    const double body_start = src + (dissolve_in ? kDissolveFrames / 2 + 1 : 0);
    json layer = shot(c, body_start);
    video.push_back({{"tlStart", t}, {"tlEnd", t + body}, {"layers", json::array({layer})}});
    t += body;
    if (dissolve_out) {
      // A dissolve is a segment of its own: the outgoing shot is the layer and the incoming shot
      // hangs inside its transition. This brings the plan to 22 segments for 20 clips.
      json out = shot(c, body_start + body);
      out["transition"] = {
          {"progressStart", 0}, {"progressEnd", 1}, {"incoming", shot(c + 1, 30.0 * ((c + 1) / kSources))}};
      video.push_back({{"tlStart", t}, {"tlEnd", t + kDissolveFrames}, {"layers", json::array({out})}});
      t += kDissolveFrames;
    }
  }
  return {{"v", 1},
          {"frameRate", {{"num", 30}, {"den", 1}}},
          {"width", 1920},
          {"height", 1080},
          {"fit", "letterbox"},
          {"durationFrames", t},
          {"video", video},
          {"audio", json::array()},
          {"output", {{"sampleRate", 48000}}}};
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  // The separator is left out while the result is still empty, so leading empty strings leave no
  // separator behind.
  for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
  return out;
}

// The same segments as one ffmpeg process: every segment's layers, trimmed and concatenated.
std::vector<std::string> one_process_args(const sw::RenderPlan& plan, const sw::MediaPathLookup& path,
                                          const std::string& output) {
  std::vector<std::string> inputs, chains, outs;
  // Index of the next ffmpeg input. Filter labels such as "3:v" refer to inputs by position, so
  // this count has to stay in step with what is appended to `inputs`.
  unsigned input = 0;
  const double fps = plan.frameRate.num / plan.frameRate.den;
  for (std::size_t k = 0; k < plan.video.size(); ++k) {
    const auto& seg = plan.video[k];
    const double frames = seg.tlEnd - seg.tlStart, secs = frames / fps;
    const std::string p = "s" + std::to_string(k);
    // The black base runs one second longer than the segment; the trim at the end of the chain
    // sets the exact frame count.
    inputs.insert(inputs.end(),
                  {"-f", "lavfi", "-i", "color=c=black:s=1920x1080:r=30/1:d=" + std::to_string(secs + 1)});
    chains.push_back("[" + std::to_string(input++) + ":v]format=rgba[" + p + "base]");
    std::string base = p + "base";
    // Built after the base has taken its index, so the media inputs are numbered from the one that
    // follows it.
    sw::BuildContext ctx{plan, secs, path, input};
    for (std::size_t j = 0; j < seg.layers.size(); ++j) {
      const auto& layer = seg.layers[j];
      const std::string l = p + "l" + std::to_string(j);
      // value() throws when the input cannot be built, and nothing here catches it, so a bad plan
      // stops the program before any timing.
      const unsigned i = sw::add_media_input(ctx, layer.shot, inputs).value();
      if (!layer.transition) {
        chains.push_back(sw::layer_chain(plan, layer.shot, std::to_string(i) + ":v", l).value());
        chains.push_back("[" + base + "][" + l + "]overlay=0:0:format=auto[" + l + "s]");
      } else {
        const unsigned i2 = sw::add_media_input(ctx, *layer.transition->incoming, inputs).value();
        chains.push_back(sw::layer_chain(plan, layer.shot, std::to_string(i) + ":v", l + "a").value());
        chains.push_back(
            sw::layer_chain(plan, *layer.transition->incoming, std::to_string(i2) + ":v", l + "b").value());
        // Only the incoming picture gets the fade filters. The outgoing one is laid on the base
        // unfaded and the incoming one goes over it, so the order of the two overlays below
        // matters.
        chains.push_back(
            "[" + l + "b]" +
            join(sw::transition_fade(false, layer.transition->progressStart, layer.transition->progressEnd, secs)
                     .value(),
                 ",") +
            "[" + l + "bp]");
        chains.push_back("[" + base + "][" + l + "a]overlay=0:0:format=auto[" + l + "sa]");
        chains.push_back("[" + l + "sa][" + l + "bp]overlay=0:0:format=auto[" + l + "s]");
      }
      // The next layer is overlaid on this result, so later layers end up on top. In segment 0 the
      // labels run s0base, s0l0s, s0out.
      base = l + "s";
    }
    // Takes back the count that the media inputs advanced; without it the next segment's base
    // would point at the wrong input.
    input = ctx.next_input;
    // end_frame is exclusive: 38 keeps frames 0 to 37.
    chains.push_back("[" + base + "]trim=end_frame=" + sw::num_str(frames) + ",setpts=PTS-STARTPTS[" + p + "out]");
    outs.push_back("[" + p + "out]");
  }
  chains.push_back(join(outs, "") + "concat=n=" + std::to_string(outs.size()) + ":v=1:a=0,format=yuv420p[vout]");
  std::vector<std::string> args = sw::base_args();
  // ffmpeg applies options to the file that follows them, so the inputs come first, then the graph
  // and encoder options, and the output path last.
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-filter_complex", join(chains, ";"), "-map", "[vout]", "-r", "30/1"});
  // The same CRF and preset as in melt_args; change them together or the two peers no longer do
  // equal encoding work.
  const auto enc = sw::encoder_args(false, 18, "veryfast");
  args.insert(args.end(), enc.begin(), enc.end());
  args.insert(args.end(), {"-an", "-movflags", "+faststart", output});
  return args;
}

// The same cuts, dissolves and grade as an MLT job: one playlist of the clips,
// each with the render's own grade filters attached, luma mixes for the dissolves.
std::vector<std::string> melt_args(const json& map, const std::string& output, unsigned threads) {
  std::vector<std::string> args;
  for (int c = 0; c < kClips; ++c) {
    const double src = 30.0 * (c / kSources);
    const bool dissolve_in = c == 7 || c == 14;
    const bool dissolve_out = c == 6 || c == 13;
    // Each dissolve overlaps its two clips by the dissolve's length.
    const int length =
        kClipFrames + (dissolve_in ? kDissolveFrames / 2 + 1 : 0) + (dissolve_out ? kDissolveFrames / 2 : 0);
    const double in = dissolve_in ? 30.0 * (c / kSources) : src;
    args.push_back(map["s" + std::to_string(c % kSources)].get<std::string>());
    args.push_back("in=" + sw::num_str(in));
    // MLT's out point is inclusive, hence the -1: clip 6 has 52 frames and runs from 30 to 81.
    // Clips 6 and 7 have 52 + 53 frames and overlap by 15, which gives the plan's 90.
    args.push_back("out=" + sw::num_str(in + length - 1));
    // Only the colour is read, so the start frame passed here does not matter.
    const json g = shot(c, 0)["color"];
    const std::string c4 = sw::fixed_decimal(g["contrast"].get<double>(), 4).value();
    const std::string s4 = sw::fixed_decimal(g["saturation"].get<double>(), 4).value();
    if (g["exposure"].get<double>() != 0)
      args.insert(args.end(), {"-attach-clip", "avfilter.exposure",
                               "av.exposure=" + sw::fixed_decimal(g["exposure"].get<double>(), 4).value()});
    // Contrast scales luma around 128 and saturation scales both chroma planes around their
    // neutral 128. With contrast 1.1, luma 200 becomes 72 * 1.1 + 128 = 207.2.
    args.insert(args.end(), {"-attach-clip", "avfilter.lutyuv", "av.y=clip((val-128)*" + c4 + "+128,0,255)",
                             "av.u=clip((val-128)*" + s4 + "+128,0,255)", "av.v=clip((val-128)*" + s4 + "+128,0,255)"});
    // Blue is the negative of the already rounded red text, so the two shifts cancel exactly:
    // temperature -20 gives rm -0.0601 and bm 0.0601.
    const std::string rm = sw::fixed_decimal(g["temperature"].get<double>() / 333, 4).value();
    args.insert(args.end(), {"-attach-clip", "avfilter.colorbalance", "av.rm=" + rm,
                             "av.gm=" + sw::fixed_decimal(g["tint"].get<double>() / 333, 4).value(),
                             "av.bm=" + sw::num_str(-std::stod(rm))});
    // melt mixes the last two clips on its command line, so this has to come after the incoming
    // clip.
    if (dissolve_in) args.insert(args.end(), {"-mix", std::to_string(kDissolveFrames), "-mixer", "luma"});
  }
  // A negative real_time tells MLT to process with that many threads and never drop frames, so
  // every frame is rendered; an=1 turns audio off.
  args.insert(args.end(), {"-profile", "atsc_1080p_30", "-consumer", "avformat:" + output, "vcodec=libx264",
                           "preset=veryfast", "crf=18", "an=1", "real_time=-" + std::to_string(threads), "-silent"});
  return args;
}

// The three vectors grow together, one entry per round. Their medians are taken separately, so the
// printed figures may come from different rounds.
struct Phase {
  std::string name;
  std::function<void()> run;
  std::vector<double> wall, cpu, load;
};

// The machine's one-minute load average; on a shared machine it says how far to trust the figures.
double load_now() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : 0;
}

// Takes a copy because it sorts. For an even count it returns the upper of the middle two, so {1,
// 2, 3, 4} gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The render's processes get the allocator settings the program gives its
  // children (it sets them at its start); the peers run as a user runs them.
  // A GLIBC_TUNABLES of the user's own stays for all of them.
  const bool user_tunables = std::getenv("GLIBC_TUNABLES") != nullptr;
  // Children inherit the environment when they start, so the variable is set just before the
  // render and removed after it, or the peers would run with it too. Removing it restores the
  // earlier state, because this point is reached only if it was absent at the start.
  const auto as_the_program = [&](bool on) {
    if (user_tunables) return;
    if (on)
      sw::prefer_large_pages_for_children();
    else
      ::unsetenv("GLIBC_TUNABLES");
  };
  const std::string ffmpeg = argc > 1 ? argv[1] : "/usr/bin/ffmpeg";
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sw-render-bench";
  // An empty path leaves out the melt phase and goal (b); pass "" here to give a round count
  // without melt.
  const std::string melt = argc > 3 ? argv[3] : "";
  // atoi gives 0 for text that is no number, which becomes one round.
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  fs::create_directories(dir);
  const sw::FfmpegInfo info{ffmpeg, false};

  json map;
  for (int s = 0; s < kSources; ++s) {
    const std::string src = (dir / ("source" + std::to_string(s) + ".mp4")).string();
    map["s" + std::to_string(s)] = src;
    // Sources are kept between runs, so a change to the recipe below has no effect until the old
    // files are deleted.
    if (fs::exists(src)) continue;
    std::cerr << "making " << src << "\n";
    // The shortest source lasts 6 s, or 180 frames, enough for its last use, which ends at frame
    // 165.
    must(sw::run_ffmpeg(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=s=1920x1080:r=30:d=" + std::to_string(6 + 3 * s), "-c:v", "libx264",
                                 "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", src}));
  }
  const std::string plan_text = make_plan().dump();
  const std::string map_text = map.dump();
  const auto read = sw::read_render_plan(plan_text, map_text).value();
  const unsigned cpus = sw::usable_processors();
  const unsigned workers = sw::worker_count(cpus);
  const sw::MediaMap& mm = read.media_map;
  // Built once, outside the timed phase, which then covers only the ffmpeg run.
  const auto one_args = one_process_args(
      read.plan, [&](const std::string& id) { return mm.at(id); }, (dir / "one-process.mp4").string());

  // The report reads the phases by index: render is 0, one process 1 and melt, when present, 2.
  // Keep this order.
  std::vector<Phase> phases;
  phases.push_back({"render",
                    [&] {
                      as_the_program(true);
                      must(sw::render_blocking(plan_text, map_text, (dir / "render.mp4").string(), info, workers));
                      as_the_program(false);
                    },
                    {},
                    {},
                    {}});
  phases.push_back({"one process", [&] { must(sw::run_ffmpeg(ffmpeg, one_args)); }, {}, {}, {}});
  if (!melt.empty()) {
    const auto args = melt_args(map, (dir / "melt.mp4").string(), cpus);
    // `args` is captured by value because it goes out of scope with this block, before the phase
    // runs.
    phases.push_back({"melt",
                      [&, args] {
                        std::string cmd = "'" + melt + "'";
                        // The quotes keep the shell from interpreting the parentheses and
                        // asterisks in the filter expressions.
                        for (const auto& a : args) cmd += " '" + a + "'";
                        cmd += " >/dev/null 2>&1";
                        if (std::system(cmd.c_str()) != 0) {
                          std::cerr << "melt failed: " << cmd << "\n";
                          std::exit(1);
                        }
                      },
                      {},
                      {},
                      {}});
  }
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < phases.size(); ++k) {
      // Each round starts one phase later: 0 1 2, then 1 2 0, then 2 0 1. With three phases and
      // three rounds, each phase takes every position once.
      Phase& p = phases[(k + r) % phases.size()];
      double cpu = 0;
      p.wall.push_back(seconds_of(p.run, cpu));
      p.cpu.push_back(cpu);
      // Read after the phase has ended, so the average includes load that the phase itself caused.
      p.load.push_back(load_now());
      std::fprintf(stderr, "round %d: %s %.2f s (cpu %.1f s, load %.1f)\n", r + 1, p.name.c_str(), p.wall.back(), cpu,
                   p.load.back());
    }
  }

  std::printf("segments %zu, frames %d, workers %u, usable processors %u, rounds %d\n", read.plan.video.size(),
              static_cast<int>(read.plan.durationFrames), workers, cpus, rounds);
  for (const auto& p : phases)
    std::printf("%-12s median %.2f s wall, %.1f s cpu, load %.1f\n", p.name.c_str(), median(p.wall), median(p.cpu),
                median(p.load));
  const double render = median(phases[0].wall);
  // Share of the available processor time that was used: 28 CPU seconds in 4 s of wall time on 8
  // processors is 28 / 32 = 0.875.
  const double use = median(phases[0].cpu) / (render * cpus);
  // The goal is tested on the unrounded ratio, so 1.296 prints as 1.30 and still counts as missed.
  std::printf("(a) one process / render = %.2f (goal >= 1.30)%s\n", median(phases[1].wall) / render,
              median(phases[1].wall) / render >= 1.3 ? "" : "  MISSED");
  if (phases.size() > 2)
    std::printf("(b) melt / render        = %.2f (goal >= 1.30)%s\n", median(phases[2].wall) / render,
                median(phases[2].wall) / render >= 1.3 ? "" : "  MISSED");
  std::printf("(c) render cpu use       = %.0f %% of %u processors (goal >= 85 %%)%s\n", use * 100, cpus,
              use >= 0.85 ? "" : "  MISSED");
  // A missed goal shows only in the printed text; the exit code stays 0.
  return 0;
}

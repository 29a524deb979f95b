/*
 * Turns a render plan into ffmpeg argument lists without running anything. build_render_graph
 * checks the plan, has build_job write one self-contained command per video segment, and has
 * build_audio write the inputs and filter chains of the sound. Each build_job stacks its layers
 * over a black canvas by passing filter labels from step to step, so a label must be written
 * exactly as the next step reads it. SW_TRY returns a failing step's message from the enclosing
 * function, so the first error ends the build and no partial graph gets out.
 */
#include "graph.hpp"

#include <algorithm>

#include "decimals.hpp"
#include "ffmpeg_locator.hpp"
#include "layer_chain.hpp"
#include "number_format.hpp"

namespace sw {

namespace {

std::string join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Unwraps a step's result or leaves the builder with its message.
#define SW_TRY(var, expr)                                          \
  auto var##_result = (expr);                                      \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

// Segment times are in timeline frames: 48 frames at 24/1 make secs 2. Inputs are numbered by
// their order on the command line, with the canvas as 0, so the add_input calls must run in the
// order in which the graph uses their numbers.
std::expected<RenderJob, std::string> build_job(const RenderPlan& plan, const RenderSettings& settings,
                                                const Segment& seg, std::size_t k) {
  const double fps = plan.frameRate.num / plan.frameRate.den;
  const double frames = seg.tlEnd - seg.tlStart;
  const double secs = frames / fps;
  const std::string W = num_str(plan.width), H = num_str(plan.height);
  const std::string R = rate_str(plan.frameRate.num, plan.frameRate.den);

  Decimals fd;
  std::vector<std::string> args = base_args();
  // The canvas lasts one second longer than the segment, so that it does not run out before
  // -frames:v has ended the output at the exact frame count.
  args.insert(args.end(),
              {"-f", "lavfi", "-i", "color=c=black:s=" + W + "x" + H + ":r=" + R + ":d=" + fd(secs + 1, 6)});
  if (fd.error()) return std::unexpected(*fd.error());

  BuildContext ctx{plan, secs, settings.media_path};
  const std::string threads = std::to_string(settings.threads_per_job);
  // The decoder's threads are an input option: they go before the input's group.
  const auto add_input = [&](const Shot& shot) {
    if (settings.threads_per_job > 0) args.insert(args.end(), {"-threads", threads});
    return add_media_input(ctx, shot, args);
  };
  std::vector<std::string> graph = {"[0:v]format=rgba[base0]"};
  // Names the picture built so far. Each layer is laid over it and the result becomes the new
  // base, so later layers cover earlier ones.
  std::string base = "base0";
  for (std::size_t j = 0; j < seg.layers.size(); ++j) {
    const Layer& layer = seg.layers[j];
    const std::string js = std::to_string(j);
    const std::string stack = "stack" + js;
    SW_TRY(i, add_input(layer.shot));
    const std::string in = std::to_string(i) + ":v";
    if (!layer.transition) {
      SW_TRY(chain, layer_chain(plan, layer.shot, in, "l" + js));
      graph.push_back(chain);
      graph.push_back("[" + base + "][l" + js + "]overlay=0:0:format=auto[" + stack + "]");
    } else if (!layer.transition->incoming) {
      const Transition& t = *layer.transition;
      SW_TRY(chain, layer_chain(plan, layer.shot, in, "l" + js + "a"));
      // Only an explicit `in` edge fades in; a one-sided transition without an edge fades out.
      const bool fade_out = !(t.edge && *t.edge == Edge::in);
      SW_TRY(fade, transition_fade(fade_out, t.progressStart, t.progressEnd, secs));
      graph.push_back(chain);
      graph.push_back("[l" + js + "a]" + join(fade, ',') + "[l" + js + "]");
      graph.push_back("[" + base + "][l" + js + "]overlay=0:0:format=auto[" + stack + "]");
    } else {
      // Only the incoming shot is faded, above an outgoing shot that keeps its full strength.
      // Fading both would let the background through: halfway, two opaque pictures at 0.5 each
      // would leave 0.25 of it visible. For layer 0 the labels run l0a, l0b, l0bp, stack0a,
      // stack0.
      const Transition& t = *layer.transition;
      SW_TRY(i2, add_input(*t.incoming));
      SW_TRY(outgoing, layer_chain(plan, layer.shot, in, "l" + js + "a"));
      SW_TRY(incoming, layer_chain(plan, *t.incoming, std::to_string(i2) + ":v", "l" + js + "b"));
      SW_TRY(fade, transition_fade(false, t.progressStart, t.progressEnd, secs));
      graph.push_back(outgoing);
      graph.push_back(incoming);
      graph.push_back("[l" + js + "b]" + join(fade, ',') + "[l" + js + "bp]");
      graph.push_back("[" + base + "][l" + js + "a]overlay=0:0:format=auto[" + stack + "a]");
      graph.push_back("[" + stack + "a][l" + js + "bp]overlay=0:0:format=auto[" + stack + "]");
    }
    base = stack;
  }
  // A segment without layers still has base0 here and so renders as plain black.
  graph.push_back("[" + base + "]format=yuv420p[vout]");

  const std::string output = segment_file_name(k);
  // With both settings at 0 the option is left out and ffmpeg decides.
  const unsigned filter_threads = settings.filter_threads > 0 ? settings.filter_threads : settings.threads_per_job;
  if (filter_threads > 0) args.insert(args.end(), {"-filter_complex_threads", std::to_string(filter_threads)});
  // The length is given as a frame count, not as seconds, so rounding a duration cannot add or
  // drop a frame at a segment's end.
  args.insert(args.end(),
              {"-filter_complex", join(graph, ';'), "-map", "[vout]", "-frames:v", num_str(frames), "-r", R});
  auto enc = encoder_args(settings.videotoolbox, settings.crf, "veryfast");
  args.insert(args.end(), enc.begin(), enc.end());
  // Placed after the inputs, the same option now applies to the encoder.
  if (settings.threads_per_job > 0) args.insert(args.end(), {"-threads", threads});
  args.push_back("-an");
  // The bare name must equal RenderJob::output, since render_worker finds this argument by
  // comparing the two and puts the full path in its place.
  args.push_back(output);
  return RenderJob{output, std::move(args)};
}

// Span n reads from input n, so these inputs must come first in the command that uses them;
// anything placed before them would shift the numbers in the chains.
std::expected<AudioMix, std::string> build_audio(const RenderPlan& plan, const RenderSettings& settings) {
  const double fps = plan.frameRate.num / plan.frameRate.den;
  Decimals fd;
  AudioMix mix;
  std::string labels;
  for (std::size_t n = 0; n < plan.audio.size(); ++n) {
    const AudioSpan& span = plan.audio[n];
    // srcIn counts frames of the source, so it is converted with the source's own rate: frame 100
    // at 25/1 is 4 seconds. Media the plan does not list falls back to the timeline's rate.
    // Durations and fades are in timeline frames.
    Rate rate = plan.frameRate;
    if (auto it = plan.media.find(span.mediaId); it != plan.media.end()) rate = it->second.frameRate;
    const double dur = span.recDur / fps;
    // Reads half a second more than needed; atrim below makes the exact cut.
    mix.inputs.insert(mix.inputs.end(), {"-ss", fd(span.srcIn * rate.den / rate.num, 6), "-t", fd(dur + 0.5, 6), "-i",
                                         settings.media_path(span.mediaId)});
    std::vector<std::string> f = {"aresample=" + num_str(plan.output.sampleRate),
                                  "aformat=sample_fmts=fltp:channel_layouts=stereo", "atrim=0:" + fd(dur, 6),
                                  "asetpts=PTS-STARTPTS"};
    if (span.gainDb != 0) f.push_back("volume=" + fd(span.gainDb, 2) + "dB");
    if (span.fadeInFrames > 0) f.push_back("afade=t=in:st=0:d=" + fd(span.fadeInFrames / fps, 6));
    if (span.fadeOutFrames > 0) {
      const double out_len = span.fadeOutFrames / fps;
      // A 1 second fade on a 5 second span starts at 4. A fade longer than the span starts at 0,
      // not at a negative time.
      f.push_back("afade=t=out:st=" + fd(std::max(dur - out_len, 0.0), 6) + ":d=" + fd(out_len, 6));
    }
    // The delay comes last because trim and fade times count from the span's own start. adelay
    // takes milliseconds per channel, so a span at frame 36 of 24 fps gives "1500|1500" for
    // stereo.
    const std::string ms = num_str(round_half_up(span.recStart / fps * 1000));
    f.push_back("adelay=" + ms + "|" + ms);
    const std::string label = "[a" + std::to_string(n) + "]";
    mix.chains.push_back("[" + std::to_string(n) + ":a]" + join(f, ',') + label);
    labels += label;
  }
  // normalize=0 keeps amix from lowering every span as the number of inputs grows. The closing
  // atrim cuts sound that runs past the sequence; it does not lengthen a shorter mix.
  mix.chains.push_back(labels + "amix=inputs=" + std::to_string(plan.audio.size()) +
                       ":duration=longest:normalize=0,atrim=0:" + fd(plan.durationFrames / fps, 6) +
                       ",asetpts=PTS-STARTPTS[aout]");
  if (fd.error()) return std::unexpected(*fd.error());
  return mix;
}

}  // namespace

std::expected<RenderGraph, std::string> build_render_graph(const RenderPlan& plan, const RenderSettings& settings) {
  if (plan.v != 1) return std::unexpected("unsupported render plan version " + num_str(plan.v));
  if (plan.video.empty()) return std::unexpected(std::string("the render plan has no video segments (empty sequence)"));
  RenderGraph graph;
  for (std::size_t k = 0; k < plan.video.size(); ++k) {
    SW_TRY(job, build_job(plan, settings, plan.video[k], k));
    // The list follows the plan's order whatever order the jobs finish in. The name must be read
    // before the job is moved away below.
    graph.concat_list += concat_line(job.output);
    graph.jobs.push_back(std::move(job));
  }
  // Without spans the audio stays unset, so amix is not asked to mix zero inputs.
  if (!plan.audio.empty()) {
    SW_TRY(mix, build_audio(plan, settings));
    graph.audio = std::move(mix);
  }
  return graph;
}

#undef SW_TRY

}  // namespace sw

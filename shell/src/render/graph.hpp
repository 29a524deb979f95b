#pragma once
// From a checked render plan to the ffmpeg work of one render: a job per
// segment, the concat list and the audio mix. Builds texts only.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg_runner.hpp"
#include "plan.hpp"

namespace sw {

using MediaPathLookup = std::function<std::string(const std::string& media_id)>;

struct RenderSettings {
  MediaPathLookup media_path;
  double crf = 18;
  bool videotoolbox = false;
  // Threads each segment job's decoders and encoder may use; 0 leaves it to ffmpeg,
  // which sizes them for the whole machine even when several jobs run at once.
  unsigned threads_per_job = 0;
  // Slice threads of each job's filter graph; 0 takes threads_per_job.
  unsigned filter_threads = 0;
};

struct AudioMix {
  std::vector<std::string> inputs;  // six arguments per span
  std::vector<std::string> chains;  // one per span, then the mix
};

struct RenderGraph {
  std::vector<RenderJob> jobs;
  std::string concat_list;
  std::optional<AudioMix> audio;
};

// State of one segment job while it is built.
struct BuildContext {
  const RenderPlan& plan;
  double secs;  // segment length in seconds
  const MediaPathLookup& media_path;
  unsigned next_input = 1;  // input 0 is the canvas
};

std::vector<std::string> base_args();

// Appends "-ss", "-t", "-i" for the shot's media; the input number it used.
std::expected<unsigned, std::string> add_media_input(BuildContext& ctx, const Shot& shot,
                                                     std::vector<std::string>& args);

// The alpha filters of a layer in a dissolve.
std::expected<std::vector<std::string>, std::string> transition_fade(bool fade_out, double progress_start,
                                                                     double progress_end, double secs);

// "file '<name>'\n" with each ' written as '\''.
std::string concat_line(const std::string& file_name);

// "part-0000.mp4" …
std::string segment_file_name(std::size_t index);

std::expected<RenderGraph, std::string> build_render_graph(const RenderPlan& plan, const RenderSettings& settings);

}  // namespace sw

/*
 * Renders a plan to a movie file by running ffmpeg in stages. render_blocking turns the plan into
 * a graph, encodes its segments on worker threads into a scratch directory, joins them there by
 * stream copy, mixes the audio if the graph has any, and muxes the result into the output. Later
 * stages read what earlier ones left in the scratch directory, so the order is fixed and the
 * directory must last until the mux is done. Failures come back as std::expected messages and end
 * the render.
 */
#include "pipeline.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "crash_hook.hpp"
#include "ffmpeg_runner.hpp"
#include "graph.hpp"
#include "plan.hpp"

namespace sw {

namespace fs = std::filesystem;

namespace {

// Shared by the whole process, so simultaneous muxes to one target get different partial names.
std::atomic<std::uint64_t> mux_counter{0};

// Removes the scratch directory on every way out.
struct ScratchGuard {
  fs::path dir;
  ~ScratchGuard() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir, ec);
  }
};

// Shared by the workers of one run; only the first report is kept. run_segment_jobs reads `what`
// without the lock, which holds because the threads are joined by then.
struct WorkerOutcome {
  std::atomic<bool> crashed{false};
  std::mutex lock;
  std::string what;
  void record(const std::string& why) {
    std::lock_guard g(lock);
    if (!crashed.exchange(true)) what = why;
  }
};

// An exception leaving a thread function would end the process through std::terminate, so it is
// recorded and turned into a message here.
void render_worker_thread(WorkerContext& ctx, WorkerOutcome& outcome) {
  try {
    render_worker(ctx);
  } catch (const std::exception& e) {
    record_caught(std::current_exception());
    outcome.record(std::string("a render worker crashed: ") + e.what());
  } catch (...) {
    record_caught(std::current_exception());
    outcome.record("a render worker crashed");
  }
}

// Runs the jobs on `threads` workers; the first failure's message, or a crash.
std::expected<void, std::string> run_segment_jobs(const RenderGraph& graph, const fs::path& scratch,
                                                  const FfmpegInfo& ffmpeg, unsigned threads) {
  WorkerContext ctx;
  ctx.jobs = graph.jobs;
  ctx.scratch = scratch;
  ctx.ffmpeg = ffmpeg.path;
  WorkerOutcome outcome;
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      try {
        // std::ref is needed because jthread copies its arguments. `ctx` and `outcome` are
        // declared outside this block so that they outlive the threads.
        workers.emplace_back(render_worker_thread, std::ref(ctx), std::ref(outcome));
      } catch (const std::exception& e) {
        record_caught(std::current_exception());
        outcome.record(std::string("a render worker could not start: ") + e.what());
        // Workers already started are still joined, but the run is reported as failed.
        break;
      }
    }
  }  // joins every worker
  if (outcome.crashed) return std::unexpected("export stopped: " + outcome.what);
  if (ctx.first_error) return std::unexpected(*ctx.first_error);
  return {};
}

// The movie is muxed beside its target and moved into place only when complete,
// so a failed mux never leaves a partial file at the output path.
std::expected<void, std::string> mux_into_place(const FfmpegInfo& ffmpeg, std::vector<std::string> args,
                                                const std::string& output) {
  const fs::path target(output);
  // For "/out/movie.mp4" the first name is "/out/.movie.mp4.wrenly-<pid>-0.mp4". Staying in the
  // same directory lets the rename work without a copy, and the repeated extension lets ffmpeg
  // choose the container.
  const fs::path partial =
      target.parent_path() / ("." + target.filename().string() + ".wrenly-" + std::to_string(::getpid()) + "-" +
                              std::to_string(mux_counter.fetch_add(1)) + target.extension().string());
  args.push_back(partial.string());
  auto muxed = run_ffmpeg(ffmpeg.path, args);
  std::error_code ec;
  if (!muxed) {
    fs::remove(partial, ec);
    return muxed;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return std::unexpected("write " + output + ": " + ec.message());
  }
  return {};
}

std::expected<void, std::string> write_text_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::unexpected("write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved before fclose, which may change errno. The result of fclose counts too, since buffered
  // bytes may fail only when flushed.
  const int write_errno = errno;
  if (std::fclose(f) != 0 || !written)
    return std::unexpected("write " + path + ": " + std::strerror(written ? errno : write_errno));
  return {};
}

}  // namespace

std::expected<std::string, std::string> render_blocking(const std::string& plan_json, const std::string& media_map_json,
                                                        const std::string& output, const FfmpegInfo& ffmpeg,
                                                        unsigned workers) {
  auto read = read_render_plan(plan_json, media_map_json);
  if (!read) return std::unexpected(read.error());
  const MediaMap& media_map = read->media_map;
  // One job per segment; the workers share the processors among their jobs.
  const unsigned threads = std::max(1u, std::min<unsigned>(static_cast<unsigned>(read->plan.video.size()), workers));
  const unsigned cpus = usable_processors();
  // Eight processors, three segments and a limit of four give 3 threads with a share of 2. The
  // floor of 1 on `threads` avoids dividing by zero for a plan without segments.
  const unsigned share = std::max(1u, cpus / threads);
  // Part of each job's filter work runs on one thread (frame copies, buffer set-up);
  // slice threads for every processor let the sliced filters of the other jobs (the
  // grade above all) use the cores such a step leaves idle.
  RenderSettings settings{[&media_map](const std::string& id) { return media_map.at(id); }, 18.0, ffmpeg.videotoolbox,
                          share, cpus};
  // The media lookup uses at(), which throws for an unknown id; read_render_plan has already
  // refused plans with unmapped ids.
  auto graph = build_render_graph(read->plan, settings);
  if (!graph) return std::unexpected(graph.error());

  auto scratch = make_scratch_dir();
  if (!scratch) return std::unexpected(scratch.error());
  // Lasts to the end of the function, because the final mux still reads from the directory.
  ScratchGuard guard{*scratch};
  const auto in_scratch = [&](const char* name) { return join_path_string(*scratch, name); };

  if (auto encoded = run_segment_jobs(*graph, *scratch, ffmpeg, threads); !encoded)
    return std::unexpected(encoded.error());

  const std::string concat_path = in_scratch("concat.txt");
  if (auto w = write_text_file(concat_path, graph->concat_list); !w) return std::unexpected(w.error());
  const std::string video = in_scratch("video.mp4");
  auto concat = base_args();
  // "-safe 0" lets the list name absolute paths; "-c copy" joins the segments without encoding
  // again, so their streams must match.
  concat.insert(concat.end(), {"-f", "concat", "-safe", "0", "-i", concat_path, "-c", "copy", video});
  if (auto r = run_ffmpeg(ffmpeg.path, concat); !r) return std::unexpected(r.error());

  auto mux = base_args();
  if (graph->audio) {
    const std::string audio = in_scratch("audio.m4a");
    auto args = base_args();
    args.insert(args.end(), graph->audio->inputs.begin(), graph->audio->inputs.end());
    std::string chains;
    // ffmpeg separates filter chains with ";". The chains must label their result [aout], which
    // -map selects.
    for (const auto& c : graph->audio->chains) chains += (chains.empty() ? "" : ";") + c;
    args.insert(args.end(), {"-filter_complex", chains, "-map", "[aout]", "-c:a", "aac", "-b:a", "192k", audio});
    if (auto r = run_ffmpeg(ffmpeg.path, args); !r) return std::unexpected(r.error());
    mux.insert(mux.end(),
               {"-i", video, "-i", audio, "-map", "0:v", "-map", "1:a", "-c", "copy", "-movflags", "+faststart"});
  } else {
    mux.insert(mux.end(), {"-i", video, "-map", "0:v", "-c", "copy", "-movflags", "+faststart"});
  }
  // `mux` still lacks its output file; mux_into_place appends the partial path as the last
  // argument.
  if (auto r = mux_into_place(ffmpeg, std::move(mux), output); !r) return std::unexpected(r.error());
  return output;
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 means the calling thread. If the call fails, the fallback below may return 0 for an
  // unknown count.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

std::expected<std::string, std::string> render_job(const std::string& plan_json, const std::string& media_map_json,
                                                   const std::string& output, const FfmpegInfo& ffmpeg) {
  return render_blocking(plan_json, media_map_json, output, ffmpeg, worker_count(usable_processors()));
}

}  // namespace sw

/*
 * Runs ffmpeg to its end while keeping only the last lines of its error stream for the failure
 * message, and lets several workers share one list of such runs. Workers that share a
 * WorkerContext claim jobs through its atomic counter and record the first failure under its lock.
 */
#include "ffmpeg_runner.hpp"

#include "child_process.hpp"
#include "utf8.hpp"

namespace sw {

// Invalid bytes are replaced only once the line is whole, so a character split between two reads
// stays intact.
void TailLines::push(std::string line) {
  if (line.empty()) return;
  lines_.push_back(utf8_lossy(line));
  if (lines_.size() > keep_) lines_.pop_front();
}

// An unfinished line waits in partial_ for the next call: "ab\r\ncd" stores "ab", drops the empty
// line between CR and LF, and holds "cd" until a line end or finish().
void TailLines::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      push(std::move(partial_));
      partial_.clear();
    } else {
      partial_ += c;
    }
  }
}

void TailLines::finish() {
  push(std::move(partial_));
  partial_.clear();
}

std::string TailLines::joined() const {
  std::string out;
  for (const auto& l : lines_) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::expected<void, std::string> run_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args) {
  auto child = spawn_child(ffmpeg, args, Capture::standard_error);
  if (!child) return std::unexpected("could not run ffmpeg at \"" + ffmpeg + "\": " + child.error());

  TailLines tail;
  char buf[8192];
  for (;;) {
    const long n = read_some(child->captured.get(), buf, sizeof buf);
    if (n <= 0) break;  // end of stream, or a read error: keep what was read
    tail.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  tail.finish();
  // After a read error the child may still be writing. Closing our end makes its next write fail,
  // where it could otherwise block and keep wait_child from returning.
  child->captured.reset();

  auto code = wait_child(child->pid);
  if (!code) return std::unexpected("ffmpeg: " + code.error());
  if (*code == 0) return {};
  std::string joined_args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined_args += ' ';
    joined_args += args[i];
  }
  return std::unexpected("ffmpeg exited " + std::to_string(*code) + ": " + ffmpeg + " " + joined_args + "\n" +
                         tail.joined());
}

std::string join_path_string(const std::filesystem::path& folder, const std::string& name) {
  return utf8_lossy((folder / name).native());
}

void render_worker(WorkerContext& ctx) {
  for (;;) {
    {
      // The lock is released before ffmpeg runs, so workers do not wait for each other's encodes.
      // A failure stops new claims; jobs already running go on to their end.
      std::lock_guard lock(ctx.error_lock);
      if (ctx.first_error) return;
    }
    // Each index goes to one worker. The counter may run past the end, by one step for each worker
    // that finds nothing left.
    const std::size_t index = ctx.next_job.fetch_add(1);
    if (index >= ctx.jobs.size()) return;
    const RenderJob& job = ctx.jobs[index];
    std::vector<std::string> args;
    args.reserve(job.args.size());
    for (const auto& a : job.args) args.push_back(a == job.output ? join_path_string(ctx.scratch, job.output) : a);
    auto result = run_ffmpeg(ctx.ffmpeg, args);
    if (!result) {
      std::lock_guard lock(ctx.error_lock);
      if (!ctx.first_error) ctx.first_error = std::move(result.error());
    }
  }
}

}  // namespace sw

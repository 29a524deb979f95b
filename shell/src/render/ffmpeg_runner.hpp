#pragma once
// The one way the shell runs ffmpeg, and the segment workers' loop.
#include <atomic>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

struct RenderJob {
  std::string output;             // bare segment file name
  std::vector<std::string> args;  // an argument equal to `output` stands for its full path
};

// The last lines of a stream: CR and LF both end a line, empty lines are dropped.
class TailLines {
 public:
  explicit TailLines(std::size_t keep = 40) : keep_(keep) {}
  void feed(std::string_view bytes);
  void finish();
  std::string joined() const;  // lines joined with "\n"
  const std::deque<std::string>& lines() const { return lines_; }

 private:
  void push(std::string line);
  std::size_t keep_;
  std::string partial_;
  std::deque<std::string> lines_;
};

// Success, or "could not run ffmpeg at \"{}\": {}", "ffmpeg: {}" or
// "ffmpeg exited {}: {} {}\n{}" (exit code or ending signal, path, arguments, tail).
std::expected<void, std::string> run_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args);

// folder / name as text; invalid UTF-8 replaced.
std::string join_path_string(const std::filesystem::path& folder, const std::string& name);

struct WorkerContext {
  std::span<const RenderJob> jobs;
  std::atomic<std::size_t> next_job{0};
  std::mutex error_lock;
  std::optional<std::string> first_error;
  std::filesystem::path scratch;
  std::string ffmpeg;
};

// Claims jobs in order until none is left or one has failed; the first failure stays in the slot.
void render_worker(WorkerContext& ctx);

}  // namespace sw

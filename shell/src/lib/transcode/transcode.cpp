/*
 * Re-encodes a media file to an H.264 MP4 by running ffmpeg and returns the path of the copy. The
 * entry point finds ffmpeg and the data directory, then hands over to the job, which derives the
 * output name from the source path, encodes into a hidden partial file and renames that on
 * success. The name depends on the path alone, so a repeated run replaces the earlier copy.
 * Exceptions are recorded and turned into error messages.
 */
#include "transcode.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "crash_hook.hpp"
#include "ffmpeg_runner.hpp"
#include "utf8.hpp"

namespace sw {

namespace fs = std::filesystem;

namespace {

// Shared by the threads of this process; together with the process id it keeps partial names
// apart.
std::atomic<std::uint64_t> partial_counter{0};

// Folds the 64-bit hash to 32 bits by XORing its halves, giving eight hex digits. Empty text
// leaves the start value, so cbf29ce4 ^ 84222325 gives "4fd0bfc1".
std::string short_hash(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>((h >> 32) ^ (h & 0xffffffffu)));
  return buf;
}

}  // namespace

std::string transcode_stem(const std::string& input) {
  // The last normal component: empty, "." and trailing separators do not count, ".." names no file.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= input.size()) {
    const std::size_t j = std::min(input.find('/', i), input.size());
    std::string part = input.substr(i, j - i);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    i = j + 1;
  }
  if (parts.empty() || parts.back() == "..") return "clip";
  const std::string& name = parts.back();
  // The last dot splits off the extension, so "a/clip.final.mov/" gives "clip.final". A name whose
  // only dot comes first, such as ".clip", is kept whole.
  const std::size_t dot = name.rfind('.');
  return utf8_lossy(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string transcode_output_name(const std::string& input) {
  return transcode_stem(input) + "-" + short_hash(input) + "-h264.mp4";
}

std::expected<std::string, std::string> transcode_job(const std::string& input, const fs::path& folder,
                                                      const FfmpegInfo& ffmpeg) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("create " + utf8_lossy(folder.native()) + ": " + ec.message());

  const std::string name = transcode_output_name(input);
  const std::string output = join_path_string(folder, name);
  // Each run writes its own file and moves it into place when complete, so two
  // transcodes of one source never write the same file and a failed one leaves nothing.
  const std::string partial =
      join_path_string(folder, "." + name + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(partial_counter.fetch_add(1)) + ".partial.mp4");
  // The first video stream is required, while the "?" lets a source without audio through.
  std::vector<std::string> args = {"-hide_banner", "-y", "-i", input, "-map", "0:v:0", "-map", "0:a:0?"};
  const auto enc = encoder_args(ffmpeg.videotoolbox, 18, "fast");
  args.insert(args.end(), enc.begin(), enc.end());
  static const char* const tail[] = {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"};
  const auto fixed = strings_to_vec(tail);
  args.insert(args.end(), fixed.begin(), fixed.end());
  // The output path must come last, after the options that apply to it; its ".mp4" ending tells
  // ffmpeg which container to write.
  args.push_back(partial);

  auto run = run_ffmpeg(ffmpeg.path, args);
  if (!run) {
    fs::remove(partial, ec);
    return std::unexpected(run.error());
  }
  // Both names lie in the same folder, so the rename replaces an older copy in one step.
  fs::rename(partial, output, ec);
  if (ec) {
    // A separate error code keeps the rename's reason in ec for the message below.
    std::error_code ignored;
    fs::remove(partial, ignored);
    return std::unexpected("write " + output + ": " + ec.message());
  }
  return output;
}

std::expected<std::string, std::string> run_sidecar_transcode(swfw::AppHandle& app, const std::string& input) {
  try {
    auto ffmpeg = locate_ffmpeg(app);
    if (!ffmpeg) return std::unexpected(ffmpeg.error());
    const fs::path local = app.paths().local_data;
    if (local.empty()) return std::unexpected(std::string("the local data directory is not known"));
    return transcode_job(input, local / "transcodes", *ffmpeg);
  } catch (const std::exception& e) {
    record_caught(std::current_exception());
    return std::unexpected(std::string("export stopped: ") + e.what());
  } catch (...) {
    record_caught(std::current_exception());
    return std::unexpected(std::string("export stopped: the transcode ended abnormally"));
  }
}

}  // namespace sw

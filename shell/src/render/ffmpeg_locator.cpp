/*
 * Finds an ffmpeg binary in a list of folders, runs it once to list its encoders, and turns that
 * listing into the choice between libx264 and h264_videotoolbox. The AppHandle overload only
 * builds the folder list and hands it to the other overload, which does the search and the probe.
 * encoder_args later turns the resulting flag into command line options.
 */
#include "ffmpeg_locator.hpp"

#include <algorithm>
#include <system_error>

#include "child_process.hpp"
#include "number_format.hpp"
#include "utf8.hpp"

namespace sw {

namespace fs = std::filesystem;

// Compares whole words, so "libx264rgb" does not count as "libx264". libx264 wins wherever it
// stands in the list, hence the early return; the hardware encoder counts only once the whole text
// has been read without it.
bool probe_says_videotoolbox(std::string_view encoder_list) {
  const std::string text = utf8_lossy(encoder_list);
  bool hardware = false;
  std::size_t i = 0;
  while (i < text.size()) {
    auto word_char = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    const std::string_view word(text.data() + i, j - i);
    if (word == "libx264") return false;
    if (word == "h264_videotoolbox") hardware = true;
    i = j;
  }
  return hardware;
}

std::expected<FfmpegInfo, std::string> locate_ffmpeg(const std::vector<fs::path>& folders) {
  std::string found;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    const fs::path candidate = folder / "ffmpeg";
    std::error_code ec;
    // The error_code overload does not throw: a folder that cannot be examined counts as one
    // without ffmpeg.
    if (fs::exists(candidate, ec)) {
      found = candidate.string();
      break;
    }
  }
  if (found.empty()) return std::unexpected(std::string(kFfmpegMissing));

  auto child = spawn_child(found, {"-hide_banner", "-encoders"}, Capture::standard_output);
  if (!child) return std::unexpected("could not run ffmpeg at \"" + found + "\": " + child.error());
  std::string listing;
  char buf[8192];
  for (;;) {
    const long n = read_some(child->captured.get(), buf, sizeof buf);
    if (n <= 0) break;
    listing.append(buf, static_cast<std::size_t>(n));
  }
  child->captured.reset();
  // The probe's exit status does not matter: a broken ffmpeg fails later, in the encode.
  if (auto code = wait_child(child->pid); !code)
    return std::unexpected("could not run ffmpeg at \"" + found + "\": " + code.error());
  return FfmpegInfo{found, probe_says_videotoolbox(listing)};
}

std::expected<FfmpegInfo, std::string> locate_ffmpeg(swfw::AppHandle& app) {
  const auto& paths = app.paths();
  std::vector<fs::path> folders;
  fs::path exe_dir = paths.executable_dir;
  // Without a folder from the framework, the running binary's own link is used. If that fails too,
  // the empty entry is skipped by the search.
  if (exe_dir.empty()) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) exe_dir = exe.parent_path();
  }
  folders.push_back(exe_dir);
  if (!paths.resource_dir.empty()) folders.push_back(paths.resource_dir / "ffmpeg");
  return locate_ffmpeg(folders);
}

std::vector<std::string> encoder_args(bool videotoolbox, double crf, const std::string& preset) {
  if (!videotoolbox) return {"-c:v", "libx264", "-preset", preset, "-crf", num_str(crf)};
  // Maps crf, where lower is better, to a quality where higher is better: crf 18 gives 69.94 and
  // so 70, while crf 60 gives a value below 1 and is raised to 1.
  const double q = std::clamp(round_half_up(crf * -1.67 + 100), 1.0, 100.0);
  return {"-c:v", "h264_videotoolbox", "-q:v", num_str(q)};
}

}  // namespace sw

#pragma once
// Finding the ffmpeg that ships beside the program, and which H.264 encoder it offers.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "swfw/app_handle.hpp"

namespace sw {

struct FfmpegInfo {
  std::string path;
  bool videotoolbox = false;  // h264_videotoolbox listed and libx264 not
};

inline constexpr const char* kFfmpegMissing =
    "This copy of Splicewright is missing part of its video export. Reinstall Splicewright to fix it.";

// Beside the executable, then in the resource directory's "ffmpeg" folder.
std::expected<FfmpegInfo, std::string> locate_ffmpeg(swfw::AppHandle& app);

// The same search over explicit folders, in order (empty entries are skipped).
std::expected<FfmpegInfo, std::string> locate_ffmpeg(const std::vector<std::filesystem::path>& folders);

// The encoder decision from the probe's output.
bool probe_says_videotoolbox(std::string_view encoder_list);

std::vector<std::string> encoder_args(bool videotoolbox, double crf, const std::string& preset);

template <std::size_t N>
std::vector<std::string> strings_to_vec(const char* const (&texts)[N]) {
  return std::vector<std::string>(std::begin(texts), std::end(texts));
}

}  // namespace sw

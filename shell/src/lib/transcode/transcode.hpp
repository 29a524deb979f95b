#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "ffmpeg_locator.hpp"
#include "swfw/app_handle.hpp"

namespace sw {

// run_sidecar_transcode's body: the path of the editable H.264 copy or one message.
// Runs on the blocking pool.
std::expected<std::string, std::string> run_sidecar_transcode(swfw::AppHandle& app, const std::string& input);

// The source's file stem ("clip" when the path names no file).
std::string transcode_stem(const std::string& input);

// "<stem>-<hash of the source path>-h264.mp4": sources that share a stem get separate copies.
std::string transcode_output_name(const std::string& input);

// Re-encodes `input` into `folder`; the copy's path or one message.
std::expected<std::string, std::string> transcode_job(const std::string& input, const std::filesystem::path& folder,
                                                      const FfmpegInfo& ffmpeg);

}  // namespace sw

#pragma once
// The desktop render: plan checks, graph, parallel segment encodes in a
// private scratch directory, concat, audio mix and the final mux.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "ffmpeg_locator.hpp"

namespace sw {

// Worker threads for one render: half the logical processors, 1 to 4 (2 when unknown).
unsigned worker_count(unsigned logical_processors);

// The processors this thread may run on (its CPU affinity mask), so a render
// under a mask does not oversubscribe it.
unsigned usable_processors();

// A fresh directory "wrenly-render-<pid>-<n>" in the temp directory, mode 0700.
// An existing entry of that name is never reused: the next number is tried.
std::expected<std::filesystem::path, std::string> make_scratch_dir();

std::expected<std::string, std::string> render_blocking(const std::string& plan_json, const std::string& media_map_json,
                                                        const std::string& output, const FfmpegInfo& ffmpeg,
                                                        unsigned workers);

// render_blocking with the worker count of this machine.
std::expected<std::string, std::string> render_job(const std::string& plan_json, const std::string& media_map_json,
                                                   const std::string& output, const FfmpegInfo& ffmpeg);

}  // namespace sw

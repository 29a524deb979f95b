#pragma once
#include <expected>
#include <string>

#include "swfw/app_handle.hpp"

namespace sw {

// run_sidecar_render's body: renders the plan to `output`; the output path or one message.
// Runs on the blocking pool.
std::expected<std::string, std::string> run_sidecar_render(swfw::AppHandle& app, const std::string& plan_json,
                                                           const std::string& media_map_json,
                                                           const std::string& output);

}  // namespace sw

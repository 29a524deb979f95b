#pragma once
#include <expected>
#include <string>

#include "swfw/app_handle.hpp"

namespace sw {

// run_sidecar_transcode's body: the path of the editable H.264 copy or one message.
// Runs on the blocking pool.
std::expected<std::string, std::string> run_sidecar_transcode(swfw::AppHandle& app, const std::string& input);

}  // namespace sw

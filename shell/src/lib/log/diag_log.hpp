#pragma once
// The diagnostics log: "splicewright.log" in the per-user log folder, rotated to
// one ".old" generation once it has grown past 1 MiB.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "swfw/app_handle.hpp"

namespace sw {

constexpr std::uint64_t kLogRotateAt = 1'048'577;  // more than 1 MiB

// The log file's path; creates the log folder.
std::expected<std::filesystem::path, std::string> log_path(const swfw::AppHandle& app);

std::expected<void, std::string> diag_log(const swfw::AppHandle& app, std::string_view line);
// [log path, the last max_bytes bytes as text].
std::expected<swfw::Json, std::string> diag_read(const swfw::AppHandle& app, std::uint64_t max_bytes);

}  // namespace sw

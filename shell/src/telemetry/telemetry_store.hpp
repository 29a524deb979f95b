#pragma once
// The telemetry store: text entries in three bucket folders under the
// per-user roaming data folder, for the page's telemetry service.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swfw/app_handle.hpp"

namespace sw {

constexpr std::size_t kQueueLimit = 200;
constexpr std::size_t kMaxIdLength = 80;

// The telemetry root, resolved once per process (a failure is not kept).
std::expected<std::filesystem::path, std::string> telemetry_dir(const swfw::AppHandle& app);

// Checks the bucket, creates its folder, then checks the id; the bucket folder
// without an id, else the entry file "<id>.json".
std::expected<std::filesystem::path, std::string> telemetry_entry_path(const std::filesystem::path& root,
                                                                       std::string_view bucket,
                                                                       std::optional<std::string_view> id);

// "a.json" and "a.b.json" count; ".json", "a.JSON" and "a.json.tmp" do not.
bool is_json_file(std::string_view file_name);
// The entries of `folder` that pass is_json_file, in listing order; the system
// text when the folder cannot be listed. Unreadable listing items are skipped.
std::expected<std::vector<std::filesystem::path>, std::string> list_json_files(const std::filesystem::path& folder);
// Ascending, component by component (byte order of names within one folder).
void sort_paths(std::vector<std::filesystem::path>& paths);

// The id as a quoted text with backslash escapes, for messages.
std::string quote_text(std::string_view text);

std::expected<void, std::string> telemetry_put(const swfw::AppHandle& app, std::string_view bucket, std::string_view id,
                                               std::string_view text);
// [[id, text, mtimeMs], ...] in ascending order of names; taken files are deleted.
std::expected<swfw::Json, std::string> telemetry_take(const swfw::AppHandle& app, std::string_view bucket);
std::expected<void, std::string> telemetry_remove(const swfw::AppHandle& app, std::string_view bucket,
                                                  std::string_view id);

// [version, build, OS version, device]. `os_release` is read for PRETTY_NAME.
swfw::Json telemetry_identity(const std::filesystem::path& os_release = "/etc/os-release");

}  // namespace sw

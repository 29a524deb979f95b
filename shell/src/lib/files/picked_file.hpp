#pragma once
// adopt_picked_file, bookmark_paths and restore_bookmarks.
#include <expected>
#include <string>
#include <vector>

#include "swfw/command.hpp"

namespace sw {

// The native path of what the open dialog gave for one picked file: a path
// unchanged, or a local "file:" URL turned into its path.
std::expected<std::string, std::string> adopt_picked_file(const std::string& picked);

// This shell issues no bookmarks: one null per entry.
swfw::Json null_bookmarks(const std::vector<std::string>& entries);

}  // namespace sw

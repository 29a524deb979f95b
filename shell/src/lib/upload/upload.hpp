#pragma once
// upload_file's body: one streamed HTTP PUT of a local file to a storage URL.
#include <expected>
#include <string>

namespace sw {

// Runs on the blocking pool; nothing when the storage answered 2xx, else one message.
std::expected<void, std::string> upload_body(const std::string& path, const std::string& url,
                                             const std::string& content_type);

}  // namespace sw

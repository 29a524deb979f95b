#pragma once
// The part of the URL Standard's parser that "file:" URLs go through, and the
// conversion of such a URL to a local POSIX path.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

struct FileUrl {
  std::string host;                   // empty for no host (and for "localhost")
  std::vector<std::string> segments;  // still percent-encoded
};

// `url` must begin with "file:". The error is the parser's description of the fault.
std::expected<FileUrl, std::string> parse_file_url(std::string_view url);

// nullopt when the URL names another device, or a segment does not decode to
// UTF-8 (or holds a NUL, which no path can).
std::optional<std::string> file_url_to_path(const FileUrl& url);

}  // namespace sw

#pragma once
// Serving the embedded page files.
#include <expected>
#include <string>
#include <string_view>

#include "swfw/app.hpp"

namespace swfw {

// Decompresses one Brotli stream; `size_hint` is the expected decompressed size (0 if unknown).
std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t size_hint);

// The table key a request path maps to: "/" and "" give "/index.html".
std::string asset_key(std::string_view request_path);

// The asset's own type, else one guessed from the key's extension.
std::string asset_mime(const Asset& asset);
std::string mime_for_path(std::string_view path);

struct ServedAsset {
  int status = 200;
  std::string content_type;
  std::string body;
};
// What the app scheme answers for a path: the decompressed file, or a 404/500 text.
ServedAsset serve_asset(const Assets& assets, std::string_view request_path);

}  // namespace swfw

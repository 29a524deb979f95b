/*
 * Turns a request path into a response from the embedded, Brotli-compressed files. The path
 * becomes a table key, the key finds the asset, and the asset is decompressed in full before its
 * content type is chosen. Failures become plain-text answers with a status, so callers of the
 * serving function have no separate error path. Nothing is cached, so each request decompresses
 * again.
 */
#include "swfw/assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace swfw {

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected(std::string("cannot create a Brotli decoder"));
  std::string out;
  // The hint only saves reallocations; the result's length comes from the stream, so a wrong hint
  // does not fail the call.
  out.reserve(size_hint);
  auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t avail_in = compressed.size();
  std::uint8_t buffer[64 * 1024];
  // Output passes through a 64 KiB buffer, so 150000 bytes take at least three passes. The decoder
  // advances next_in and avail_in itself, while the output pointers are reset each time.
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole input was supplied up front, so a request for more means the stream is cut short.
    // Empty input also ends here.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::unexpected(std::string("truncated Brotli data"));
    return std::unexpected(std::string("corrupt Brotli data: ") +
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
  if (avail_in != 0) return std::unexpected(std::string("trailing bytes after the Brotli data"));
  return out;
}

// "app.js" becomes "/app.js". Nothing is decoded or stripped, so "/docs/" stays as it is and gets
// no index page.
std::string asset_key(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") return "/index.html";
  std::string key(request_path);
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

std::string mime_for_path(std::string_view path) {
  auto dot = path.rfind('.');
  // Takes the text after the last dot, so "/app.js.map" gives "map". The comparison is
  // case-sensitive: "PNG" falls through to the generic binary type.
  std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry table[] = {
      {"html", "text/html"},        {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"css", "text/css"},
      {"json", "application/json"}, {"svg", "image/svg+xml"},  {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"webp", "image/webp"},    {"ico", "image/x-icon"},    {"wasm", "application/wasm"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},   {"ttf", "font/ttf"},        {"txt", "text/plain"},
      {"map", "application/json"},  {"wav", "audio/wav"},      {"mp4", "video/mp4"},       {"webm", "video/webm"},
  };
  for (auto& e : table)
    if (e.ext == ext) return std::string(e.mime);
  return "application/octet-stream";
}

std::string asset_mime(const Asset& asset) {
  return asset.mime.empty() ? mime_for_path(asset.key) : std::string(asset.mime);
}

ServedAsset serve_asset(const Assets& assets, std::string_view request_path) {
  std::string key = asset_key(request_path);
  const Asset* asset = assets.find(key);
  if (!asset) return {404, "text/plain", "not found: " + key};
  auto bytes = brotli_decompress(asset->brotli, asset->size);
  if (!bytes) return {500, "text/plain", key + ": " + bytes.error()};
  return {200, asset_mime(*asset), std::move(*bytes)};
}

}  // namespace swfw

#include "picked_file.hpp"

#include "file_url.hpp"

namespace sw {

std::expected<std::string, std::string> adopt_picked_file(const std::string& picked) {
  // Only the lower-case prefix marks a URL; anything else is already a path.
  if (picked.size() < 5 || picked.compare(0, 5, "file:") != 0) return picked;
  auto url = parse_file_url(picked);
  if (!url) return std::unexpected("picked file " + picked + ": " + url.error());
  auto path = file_url_to_path(*url);
  if (!path) return std::unexpected("picked file is not on this device: " + picked);
  return *path;
}

swfw::Json null_bookmarks(const std::vector<std::string>& entries) {
  swfw::Json out = swfw::Json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back(nullptr);
  return out;
}

}  // namespace sw

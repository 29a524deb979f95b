#pragma once
// Deep links handed over by a second launch.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swfw {

// Parses an absolute URL and gives its normalised text (scheme in lower case,
// characters outside the URL code points percent-encoded, dot segments of a
// hierarchical path removed); nullopt when it is not an absolute URL.
std::optional<std::string> normalize_url(std::string_view text);

// The lower-case scheme of a normalised URL.
std::string url_scheme(std::string_view normalized);

// The link a second launch carries: only when `args` is exactly the program's
// path and one argument that parses as a URL of one of `schemes`.
std::optional<std::string> deep_link_in_args(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes);

}  // namespace swfw

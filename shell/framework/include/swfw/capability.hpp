#pragma once
// The capability check every framework service call passes before it runs.
#include <optional>
#include <string>
#include <string_view>

#include "swfw/app.hpp"

namespace swfw {

// Glob over a whole URL: "*" matches any run of characters except "/", "**" any run at all.
bool url_pattern_matches(std::string_view pattern, std::string_view url);
// Allowed when some allow pattern matches and no deny pattern does.
bool scope_allows(const UrlScope& scope, std::string_view url);
// Window label patterns: "*" matches any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

// nullopt when `operation` ("<service>|<op>") may be called by a page of the
// window `label`; otherwise the refusal text. `own_page` is false for any page
// not served from the app scheme (or the dev server in a development build).
std::optional<std::string> check_operation(const Capability& capability, std::string_view label,
                                           std::string_view operation, bool own_page);

}  // namespace swfw

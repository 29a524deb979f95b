/*
 * Decides what a window may do: which operations it may call and which URLs it may reach. Window
 * labels and URLs go through one glob matcher, while operation names must be equal to a listed
 * one. A URL is first brought into a canonical form and then held against the allow and deny
 * patterns of a scope. The functions keep no state between calls, and a URL that cannot be parsed
 * matches no pattern.
 */
#include "swfw/capability.hpp"

#include <algorithm>

namespace swfw {
namespace {

// Backtracking glob; patterns are short and fixed, so the cost is negligible.
bool glob(std::string_view p, std::string_view s, bool star_crosses_slash) {
  if (p.empty()) return s.empty();
  if (p.front() == '*') {
    bool deep = star_crosses_slash || (p.size() > 1 && p[1] == '*');
    std::string_view rest = p.substr(p.size() > 1 && p[1] == '*' ? 2 : 1);
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (glob(rest, s.substr(i), star_crosses_slash)) return true;
      if (i < s.size() && !deep && s[i] == '/') return false;
    }
    return false;
  }
  if (s.empty() || p.front() != s.front()) return false;
  return glob(p.substr(1), s.substr(1), star_crosses_slash);
}

}  // namespace

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// "scheme://host:port" with the default port made explicit, and the rest of the URL;
// nullopt for a URL with user info (it would let "localhost:1@evil.example" pass as localhost).
struct Canonical {
  std::string origin;
  std::string rest;
};
std::optional<Canonical> canonical(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme = lower(url.substr(0, colon));
  for (char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  // Without "//" there is no host to check: "mailto:x" gives the origin "mailto:" and the rest
  // "x".
  if (url.substr(colon + 1, 2) != "//") return Canonical{scheme + ":", std::string(url.substr(colon + 1))};
  std::string_view after = url.substr(colon + 3);
  auto auth_end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, auth_end);
  std::string rest = auth_end == std::string_view::npos ? "" : std::string(after.substr(auth_end));
  if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;
  std::string host;
  std::string port;
  auto port_colon = authority.rfind(':');
  // In "[::1]" the last colon lies inside the brackets, so a "]" after it means there is no port.
  // "[::1]:80" does split.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host = lower(authority.substr(0, port_colon));
    port = std::string(authority.substr(port_colon + 1));
    for (char c : port)
      if (c < '0' || c > '9') return std::nullopt;
  } else {
    host = lower(authority);
  }
  if (host.empty()) return std::nullopt;
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return Canonical{scheme + "://" + host + (port.empty() ? "" : ":" + port), rest};
}

}  // namespace

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  auto c = canonical(url);
  if (!c) return false;
  if (glob(pattern, c->origin + c->rest, false)) return true;
  // A pattern that names only an origin ("http://localhost:*") covers every path under it.
  auto sep = pattern.find("://");
  bool origin_only = sep != std::string_view::npos && pattern.find('/', sep + 3) == std::string_view::npos;
  return origin_only && glob(pattern, c->origin, false);
}

bool scope_allows(const UrlScope& scope, std::string_view url) {
  auto match = [&](const std::string& p) { return url_pattern_matches(p, url); };
  // Deny wins over allow, and an empty allow list admits nothing.
  return std::any_of(scope.allow.begin(), scope.allow.end(), match) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), match);
}

bool label_matches(std::string_view pattern, std::string_view label) { return glob(pattern, label, true); }

std::optional<std::string> check_operation(const Capability& capability, std::string_view label,
                                           std::string_view operation, bool own_page) {
  bool window_ok = std::any_of(capability.windows.begin(), capability.windows.end(),
                               [&](const std::string& p) { return label_matches(p, label); });
  bool op_ok =
      std::find(capability.operations.begin(), capability.operations.end(), operation) != capability.operations.end();
  // An empty result means permission, a text is the refusal. The caller works out own_page, and
  // without it no capability helps.
  if (own_page && window_ok && op_ok) return std::nullopt;
  return std::string(operation) + " is not allowed for the window \"" + std::string(label) + "\"";
}

}  // namespace swfw

/*
 * Splits a file URL into a host and path segments, and turns such a URL into a local path.
 * parse_file_url cleans the text, has parse_host check a host if there is one, and lets parse_path
 * resolve the dot segments. Segments stay percent-encoded until file_url_to_path decodes them.
 */
#include "file_url.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "utf8.hpp"

namespace sw {
namespace {

bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" and "C|" both count; parse_path rewrites a leading "C|" to "C:", the form the next function
// recognises.
bool is_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool is_single_dot(std::string_view s) { return s == "." || lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  std::string l = lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

bool forbidden_domain_char(unsigned char c) {
  if (c <= 0x1F || c == 0x7F) return true;
  switch (c) {
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
    case '%':
      return true;
    default:
      return false;
  }
}

// The last label is a number: the host must then be an IPv4 address.
bool ends_in_number(std::string_view host) {
  // One trailing dot is ignored, so "1.2.3.4." is judged by its "4". "host.0x1f" also counts as a
  // number, "a.b1" does not.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string_view last = host.substr(host.rfind('.') == std::string_view::npos ? 0 : host.rfind('.') + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
  return false;
}

std::expected<std::string, std::string> parse_host(std::string_view input) {
  // front() needs a non-empty input, which parse_file_url checks before calling.
  if (input.front() == '[') {
    in6_addr a{};
    std::string inner(input.substr(1, input.size() >= 2 ? input.size() - 2 : 0));
    if (input.back() != ']' || inet_pton(AF_INET6, inner.c_str(), &a) != 1)
      return std::unexpected(std::string("invalid IPv6 address"));
    return std::string(input);
  }
  // Decoding comes before lowercasing and the checks, so "LOCAL%48ost" becomes "localhost" and an
  // encoded "/" is refused as a forbidden character.
  std::string domain = utf8_lossy(percent_decode(input));
  std::string ascii = lower(domain);
  if (ascii.empty()) return std::unexpected(std::string("empty host"));
  for (unsigned char c : ascii)
    if (forbidden_domain_char(c)) return std::unexpected(std::string("invalid domain character"));
  if (ends_in_number(ascii)) {
    std::string v4 = ascii.back() == '.' ? ascii.substr(0, ascii.size() - 1) : ascii;
    in_addr a{};
    // Only tests the address; the lowercased text is what gets returned, so "0x7f.1" stays
    // "0x7f.1".
    if (inet_aton(v4.c_str(), &a) == 0) return std::unexpected(std::string("invalid IPv4 address"));
  }
  return ascii;
}

// Path state of a special URL: segments split at "/" or "\", dot segments resolved.
std::vector<std::string> parse_path(std::string_view p) {
  std::vector<std::string> path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < p.size() && !is_slash(p[end])) ++end;
    std::string_view seg = p.substr(start, end - start);
    bool last = end >= p.size();
    if (is_double_dot(seg)) {
      // ".." at the root does nothing, and a lone drive letter is kept: "C:/../x" gives "C:" and
      // "x".
      if (!path.empty() && !(path.size() == 1 && is_normalized_drive_letter(path[0]))) path.pop_back();
      // A final dot segment leaves an empty one to keep the closing slash: "a/b/.." gives "a" and
      // "", which later becomes "/a/".
      if (last) path.emplace_back();
    } else if (is_single_dot(seg)) {
      if (last) path.emplace_back();
    } else {
      std::string s(seg);
      if (path.empty() && is_drive_letter(s)) s[1] = ':';
      path.push_back(std::move(s));
    }
    if (last) break;
    start = end + 1;
  }
  return path;
}

}  // namespace

std::expected<FileUrl, std::string> parse_file_url(std::string_view url) {
  // Leading and trailing controls and spaces go, and so does every tab or line break.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string s;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') s.push_back(c);

  // The scheme is not checked here, so the caller must pass a URL that begins with "file:" once
  // trimmed.
  std::string_view rest = std::string_view(s).substr(5);  // after "file:"
  rest = rest.substr(0, rest.find_first_of("?#"));        // query and fragment are no part of a path

  FileUrl out;
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    std::size_t host_end = 0;
    while (host_end < rest.size() && !is_slash(rest[host_end])) ++host_end;
    std::string_view host = rest.substr(0, host_end);
    if (is_drive_letter(host)) {
      // "file://C:/x": the drive belongs to the path.
    } else {
      if (!host.empty()) {
        auto parsed = parse_host(host);
        if (!parsed) return std::unexpected(parsed.error());
        if (*parsed != "localhost") out.host = *parsed;
      }
      rest.remove_prefix(host_end);
    }
  }
  // Left in place, this slash would add an empty first segment and turn "/a" into "//a".
  if (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
  out.segments = parse_path(rest);
  return out;
}

std::optional<std::string> file_url_to_path(const FileUrl& url) {
  // A URL that names another host has no local path.
  if (!url.host.empty()) return std::nullopt;
  std::string path;
  for (const auto& seg : url.segments) {
    std::string decoded = percent_decode(seg);
    // Checked after decoding, because "%00" and "%ff" become a NUL and an invalid UTF-8 byte only
    // then.
    if (!is_utf8(decoded) || decoded.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += decoded;
  }
  // parse_path returns at least one segment, so this covers a FileUrl whose segments were left
  // empty.
  if (path.empty()) return std::string(1, '/');
  return path;
}

}  // namespace sw

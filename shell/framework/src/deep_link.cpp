/*
 * Turns text from a command line into a normalized URL and picks out the one that opens the
 * application as a deep link. The parser cuts the text into scheme, authority, path, query and
 * fragment, percent-encodes each part by its own character set, and joins them again. Text it
 * cannot accept gives nullopt instead of an error. The argument check then compares the scheme of
 * the normalized URL with the configured ones. Everything works on values passed in, with no
 * shared state.
 */
#include "swfw/deep_link.hpp"

#include <algorithm>
#include <cstdint>

namespace swfw {
namespace {

// These helpers are plain ASCII tests, so the locale has no say and negative char values do no
// harm, unlike with the cctype functions.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names the characters to be percent-encoded in each part of a URL. Path builds on Query and
// Userinfo on Path, but Fragment stands apart: it encodes the backtick, which Query leaves alone,
// and keeps "#".
enum class Set { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, Set set) {
  // Controls and non-ASCII bytes are encoded in each set, so UTF-8 text goes byte by byte: C3 A9
  // becomes "%C3%A9". The percent sign is in no set, so an existing "%20" is not encoded twice.
  if (c < 0x20 || c > 0x7e) return true;
  switch (set) {
    case Set::C0:
      return false;
    case Set::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case Set::SpecialQuery:
      return in_set(c, Set::Query) || c == '\'';
    case Set::Path:
      return in_set(c, Set::Query) || c == '?' || c == '`' || c == '{' || c == '}' || c == '^';
    case Set::Userinfo:
      return in_set(c, Set::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

std::string encode(std::string_view s, Set set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned, since a negative char would give a negative index into the
  // hex digits. A space, 0x20, gives the digits 2 and 0.
  for (unsigned char c : s) {
    if (in_set(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Removes "." and ".." segments of a path that starts with "/".
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string> out;
  // Starts behind the leading slash. The loop also runs once when start equals the size, so "/a/"
  // yields "a" and an empty segment, which keeps the final slash.
  std::size_t start = 1;
  bool trailing = false;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string seg(path.substr(start, end - start));
    std::string low = seg;
    std::transform(low.begin(), low.end(), low.begin(), to_lower);
    bool last = end == path.size();
    if (low == "." || low == "%2e") {
      trailing = last;
    } else if (low == ".." || low == ".%2e" || low == "%2e." || low == "%2e%2e") {
      // A ".." above the root is dropped, so "/../a" gives "/a". As the last segment it leaves a
      // slash behind: "/a/b/.." gives "/a/".
      if (!out.empty()) out.pop_back();
      trailing = last;
    } else {
      out.push_back(seg);
      trailing = false;
    }
    start = end + 1;
  }
  std::string joined;
  for (auto& s : out) joined += "/" + s;
  if (trailing || joined.empty()) joined += "/";
  return joined;
}

// A host with one of these characters makes the whole URL invalid; they are not encoded.
bool forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  // The first character is already known to be a letter, so the scan for the end of the scheme
  // starts at the second. Paths like "/tmp/x" and options like "--flag" have failed by now.
  std::size_t colon = 1;
  while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                  input[colon] == '-' || input[colon] == '.'))
    ++colon;
  if (colon >= input.size() || input[colon] != ':') return std::nullopt;
  std::string scheme = input.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), to_lower);
  // Only the schemes the framework meets on a command line are understood fully;
  // special schemes other than http(s) are not deep links anyway.
  if (is_special(scheme) && scheme != "http" && scheme != "https") return std::nullopt;
  bool special = is_special(scheme);

  // This is a view into input, which must stay unchanged from here on.
  std::string_view rest(input);
  rest.remove_prefix(colon + 1);
  std::string fragment, query;
  bool has_fragment = false, has_query = false;
  // The fragment is cut off before the query because a "?" after the "#" belongs to the fragment:
  // "x:y#a?b" has no query. The flags keep an empty query or fragment, as in "x:y?", apart from
  // none.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    has_fragment = true;
    fragment = encode(rest.substr(hash + 1), Set::Fragment);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    has_query = true;
    query = encode(rest.substr(q + 1), special ? Set::SpecialQuery : Set::Query);
    rest = rest.substr(0, q);
  }

  std::string out = scheme + ":";
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto auth_end = rest.find('/');
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view path = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
    std::string userinfo;
    // The last "@" ends the user info, so "a@b@host" has the host "host" and the earlier "@"
    // becomes "%40".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      userinfo = encode(authority.substr(0, at), Set::Userinfo);
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority, port;
    if (auto pc = authority.rfind(':');
        pc != std::string_view::npos && authority.find(']', pc) == std::string_view::npos) {
      host = authority.substr(0, pc);
      port = authority.substr(pc + 1);
    }
    for (char c : port)
      if (!is_digit(c)) return std::nullopt;
    // The length test comes first and the digits are already checked, so stoul cannot throw here.
    if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return std::nullopt;
    std::string host_text;
    if (special) {
      // An http(s) URL needs a host, and it is lower-cased. Percent signs and non-ASCII bytes are
      // refused because nothing here decodes them.
      if (host.empty()) return std::nullopt;
      for (char c : host) {
        if (forbidden_host_char(static_cast<unsigned char>(c)) || c == '%' || static_cast<unsigned char>(c) >= 0x80)
          return std::nullopt;
        host_text += to_lower(c);
      }
      if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};
    } else {
      for (char c : host)
        if (forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
      host_text = encode(host, Set::C0);
    }
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host_text;
    if (!port.empty()) {
      std::string p(port);
      // Drops leading zeros but keeps one digit: "0070" becomes "70" and "000" becomes "0".
      p.erase(0, std::min(p.find_first_not_of('0'), p.size() - 1));
      out += ":" + p;
    }
    if (!path.empty() || special) out += remove_dot_segments(encode(path.empty() ? "/" : path, Set::Path));
  } else if (rest.starts_with("/")) {
    if (special) return std::nullopt;  // "http:/x" has no host
    out += remove_dot_segments(encode(rest, Set::Path));
  } else {
    if (special) return std::nullopt;
    out += encode(rest, Set::C0);  // opaque path
  }
  if (has_query) out += "?" + query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

// Expects the output of normalize_url, where the first colon ends the scheme.
std::string url_scheme(std::string_view normalized) { return std::string(normalized.substr(0, normalized.find(':'))); }

std::optional<std::string> deep_link_in_args(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes) {
  // Exactly the program name and one URL count as a deep link; with further arguments nothing is
  // picked. The result is the normalized URL, not the argument as typed.
  if (args.size() != 2) return std::nullopt;
  auto url = normalize_url(args[1]);
  if (!url) return std::nullopt;
  std::string scheme = url_scheme(*url);
  for (auto& s : schemes) {
    std::string configured = s;
    std::transform(configured.begin(), configured.end(), configured.begin(), to_lower);
    if (configured == scheme) return url;
  }
  return std::nullopt;
}

}  // namespace swfw

#include "utf8.hpp"

namespace sw {
namespace {

bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks the sequence starting at `i`: its length when valid, or the error.
// Same rules as the standard library of the old runtime: the second byte's range
// depends on the first, so overlongs and surrogates fail after one byte.
struct Step {
  std::size_t len = 0;
  std::optional<Utf8Error> error;
};

Step step_at(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = at(i);
  auto fail = [&](std::optional<std::size_t> n) { return Step{0, Utf8Error{i, n}}; };
  if (first < 0x80) return {1, std::nullopt};
  int width = 0;
  if (first >= 0xC2 && first <= 0xDF)
    width = 2;
  else if (first >= 0xE0 && first <= 0xEF)
    width = 3;
  else if (first >= 0xF0 && first <= 0xF4)
    width = 4;
  else
    return fail(1);

  if (i + 1 >= s.size()) return fail(std::nullopt);
  const unsigned char second = at(i + 1);
  bool second_ok = false;
  if (width == 2)
    second_ok = is_cont(second);
  else if (width == 3)
    second_ok = first == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                : first == 0xED ? (second >= 0x80 && second <= 0x9F)
                                : is_cont(second);
  else
    second_ok = first == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                : first == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                : is_cont(second);
  if (!second_ok) return fail(1);
  for (int k = 2; k < width; ++k) {
    if (i + k >= s.size()) return fail(std::nullopt);
    if (!is_cont(at(i + k))) return fail(static_cast<std::size_t>(k));
  }
  return {static_cast<std::size_t>(width), std::nullopt};
}

}  // namespace

std::string Utf8Error::describe() const {
  if (error_len)
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> utf8_check(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    Step st = step_at(bytes, i);
    if (st.error) return st.error;
    i += st.len;
  }
  return std::nullopt;
}

bool is_utf8(std::string_view bytes) { return !utf8_check(bytes).has_value(); }

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    Step st = step_at(bytes, i);
    if (!st.error) {
      out.append(bytes.substr(i, st.len));
      i += st.len;
      continue;
    }
    out.append(kReplacement);
    if (!st.error->error_len) break;  // the rest is one cut sequence
    i += *st.error->error_len;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace sw

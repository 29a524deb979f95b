// The media map is read by a small scanner of its own so that every failure
// can name its line and column.
#include <nlohmann/json.hpp>

#include "plan.hpp"

namespace sw {

namespace {

// Makes a single forward pass over one JSON object whose keys and values are strings; `pos_` marks
// the next unread byte.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : s_(text) {}

  // Each `peek` here follows an `at_end` check, because `peek` has no bound of its own. `{}` gives
  // an empty map.
  std::expected<MediaMap, std::string> read() {
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() != '{') return fail("invalid type: " + kind_here() + ", expected a map");
    // Kept so that an object left open is reported where its `{` stands, not at the end of the
    // text.
    const std::size_t open = pos_;
    ++pos_;
    MediaMap out;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        skip_ws();
        if (at_end()) return fail_at(open, "EOF while parsing an object");
        // After a comma the loop comes back here, so `{"a":"b",}` fails at the closing brace with
        // this message.
        if (peek() != '"') return fail("key must be a string");
        auto key = string_token();
        if (!key) return std::unexpected(key.error());
        skip_ws();
        if (at_end()) return fail_at(open, "EOF while parsing an object");
        if (peek() != ':') return fail("expected `:`");
        ++pos_;
        skip_ws();
        if (at_end()) return fail("EOF while parsing a value");
        if (peek() != '"') return fail("invalid type: " + kind_here() + ", expected a string");
        auto value = string_token();
        if (!value) return std::unexpected(value.error());
        out[*key] = *value;  // a repeated key keeps its later value
        skip_ws();
        if (at_end()) return fail_at(open, "EOF while parsing an object");
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          break;
        }
        return fail("expected `,` or `}`");
      }
    }
    skip_ws();
    if (!at_end()) return fail("trailing characters");
    return out;
  }

 private:
  // `>=` matters: a backslash as the last byte makes string_token step one past the end.
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  std::string kind_here() const {
    switch (peek()) {
      case '[':
        return "sequence";
      case '{':
        return "map";
      case '"':
        return "string";
      case 't':
      case 'f':
        return "boolean";
      case 'n':
        return "null";
      default:
        return (peek() == '-' || (peek() >= '0' && peek() <= '9')) ? "number" : "value";
    }
  }

  // A string literal, escapes and UTF-8 checked by the JSON library.
  std::expected<std::string, std::string> string_token() {
    const std::size_t start = pos_;
    ++pos_;
    while (!at_end() && peek() != '"') {
      // Skips the escaped character too, so the `\"` in `"a\"b"` does not end the literal.
      if (peek() == '\\') ++pos_;
      ++pos_;
    }
    if (at_end()) return fail_at(start, "EOF while parsing a string");
    ++pos_;
    try {
      // The slice keeps both quotes, so the library gets a complete JSON value and decodes the
      // escapes.
      return nlohmann::json::parse(s_.substr(start, pos_ - start)).get<std::string>();
    } catch (const nlohmann::json::exception&) {
      return fail_at(start, "invalid string");
    }
  }

  std::unexpected<std::string> fail(const std::string& what) const { return fail_at(pos_, what); }

  std::unexpected<std::string> fail_at(std::size_t at, const std::string& what) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return std::unexpected(what + " at line " + std::to_string(line) + " column " + std::to_string(column));
  }

  // Held by reference, so the text must outlive the scanner.
  const std::string& s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<MediaMap, std::string> read_media_map(const std::string& text) { return Scanner(text).read(); }

}  // namespace sw

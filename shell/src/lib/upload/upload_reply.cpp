/*
 * Turns the status and body of an HTTP reply into readable text. The body decoder looks for a
 * byte-order mark, then for a charset in the content type, and goes either to the lossy UTF-8
 * conversion or through iconv. Both routes give UTF-8, which is what the cutting function expects,
 * so decoding must come first. The functions share nothing but the constant table of reason
 * phrases.
 */
#include "upload_reply.hpp"

#include <iconv.h>

#include <cerrno>
#include <utility>

#include "utf8.hpp"

namespace sw {
namespace {

constexpr std::pair<long, std::string_view> kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string lower_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Walks the parameters after the first semicolon and returns the charset in lower case without
// quotes, or an empty string when there is none. Names are compared without regard to case, so
// `text/html; a=b; Charset="UTF-8"` gives "utf-8".
std::string charset_of(std::string_view content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    std::string_view param = content_type.substr(pos + 1);
    std::size_t next = param.find(';');
    std::string_view one = param.substr(0, next);
    auto eq = one.find('=');
    if (eq != std::string_view::npos && lower_trim(one.substr(0, eq)) == "charset") {
      std::string value = lower_trim(one.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
    // next counts from the character after pos. In "text/html; a=b; charset=x" pos is 9 and next
    // is 4, so the second semicolon is at 14.
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return "";
}

// Web labels name a few encodings differently from iconv.
std::string iconv_name(const std::string& label) {
  // The web's Encoding Standard reads these labels as windows-1252, which has printable characters
  // such as curly quotes where ISO-8859-1 has control codes.
  for (std::string_view l :
       {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "windows-1252", "cp1252", "x-cp1252"})
    if (label == l) return "WINDOWS-1252";
  if (label == "utf-16" || label == "utf-16le") return "UTF-16LE";
  if (label == "utf-16be") return "UTF-16BE";
  return label;
}

// Converts in pieces of up to 4096 output bytes; iconv moves the input pointer and the remaining
// count forward itself. The descriptor must be closed after the loop.
std::string decode_with_iconv(std::string_view body, const std::string& encoding) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  // iconv does not know the encoding, so the bytes are read as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8_lossy(body);
  std::string out;
  char buf[4096];
  // iconv's signature wants a non-const pointer, though it does not change the input.
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    std::size_t rc = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (rc != static_cast<std::size_t>(-1)) continue;
    // The output buffer is full; its content is already appended, so the next round carries on
    // with an empty one.
    if (errno == E2BIG) continue;
    out.append("\xEF\xBF\xBD");
    if (errno == EINVAL) break;  // cut short at the end
    // An invalid sequence costs one input byte and one replacement character, then conversion
    // resumes. Without this step the loop would stop at the same byte forever.
    ++in;
    --in_left;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string status_text(long status) {
  for (auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + std::string(reason);
  return std::to_string(status);
}

std::string decode_body(std::string_view body, std::string_view content_type) {
  // The mark is cut off before decoding so that it does not show up in the text. FF FE 41 00
  // becomes "A", whatever charset the header names.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return utf8_lossy(body.substr(3));
  if (body.substr(0, 2) == "\xFF\xFE") return decode_with_iconv(body.substr(2), "UTF-16LE");
  if (body.substr(0, 2) == "\xFE\xFF") return decode_with_iconv(body.substr(2), "UTF-16BE");
  std::string label = charset_of(content_type);
  if (label.empty() || label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8") return utf8_lossy(body);
  return decode_with_iconv(body, iconv_name(label));
}

// Steps over a lead byte and then its continuation bytes, those of the form 10xxxxxx, so no
// character is split. For 61 C3 A9 62 and n = 2 the cut falls after three bytes; shorter text
// comes back whole.
std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace sw

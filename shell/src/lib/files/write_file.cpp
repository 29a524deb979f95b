/*
 * Saves the raw body of a page call to the path given in a request header. The payload kind, the
 * header, its percent-decoding and the UTF-8 check come before the target is opened, so a
 * malformed request touches no file. After that the bytes are written, synced and closed in turn,
 * and the first step to fail ends the call with its message.
 */
#include "write_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "posix_io.hpp"
#include "utf8.hpp"

namespace sw {
namespace {

// Printable ASCII and tab pass, so other characters in a path must arrive percent-encoded.
bool header_value_ok(const std::string& v) {
  return std::all_of(v.begin(), v.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c >= 32 && c <= 126) || c == 9;
  });
}

// Drops parameters and blanks and lowers ASCII letters: "Application/JSON; charset=utf-8" gives
// "application/json".
std::string lower_media_type(const std::string& content_type) {
  std::string t = content_type.substr(0, content_type.find(';'));
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t'; }), t.end());
  for (auto& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return t;
}

}  // namespace

bool is_raw_payload(const swfw::Request& req) {
  if (req.bytes) return true;
  // The page's bridge labels every call; without a label a body that was not
  // turned into arguments is taken as raw.
  if (auto type = req.header("content-type")) return lower_media_type(*type) != "application/json";
  return !req.body.empty();
}

std::expected<std::string, std::string> write_file_raw(const swfw::Request& req) {
  if (!is_raw_payload(req)) return std::unexpected(std::string("write_file: expected the file's bytes as a raw body"));
  auto header = req.header("path");
  if (!header || !header_value_ok(*header)) return std::unexpected(std::string("write_file: no path header"));
  std::string path = percent_decode(*header);
  if (auto bad = utf8_check(path)) return std::unexpected("write_file: path header is not UTF-8: " + bad->describe());

  auto fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return std::unexpected("create " + path + ": " + fd.error());
  if (auto w = write_all(fd->get(), req.body); !w) return std::unexpected("write " + path + ": " + w.error());
  int rc;
  do {
    rc = ::fsync(fd->get());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected("flush " + path + ": " + errno_text(errno));
  // Closed explicitly because a close can report a late write error, which must reach the caller.
  if (auto c = fd->close(); !c) return std::unexpected("flush " + path + ": " + c.error());
  return path;
}

}  // namespace sw

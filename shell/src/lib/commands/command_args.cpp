/*
 * Reads typed arguments from a command's JSON object and words the refusal when one doesn't fit.
 * text, u64 and texts go through member to find the key, then check the JSON type and copy the
 * value out. The reader holds a reference to the request, so the request must outlive it.
 */
#include "command_args.hpp"

#include <charconv>

#include "write_file.hpp"

namespace sw {
namespace {

constexpr std::string_view kString = "a string";
constexpr std::string_view kU64 = "an unsigned 64-bit integer";
constexpr std::string_view kSequence = "a sequence";

std::string float_text(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, res.ptr);
  // A whole double is printed without a fraction, so 3.0 comes out as "3" and gets ".0" added to
  // read as a floating point number. "1.5" and "1e+30" contain another character and stay as they
  // are.
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

// What was found, in the JSON reader's words.
std::string found(const swfw::Json& v) {
  switch (v.type()) {
    case swfw::Json::value_t::null:
      return "null";
    case swfw::Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case swfw::Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case swfw::Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case swfw::Json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case swfw::Json::value_t::string:
      return "string " + v.dump();
    case swfw::Json::value_t::array:
      return "sequence";
    case swfw::Json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string invalid_type(const swfw::Json& v, std::string_view expected) {
  return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

}  // namespace

CommandArgs::CommandArgs(const swfw::Request& req) : req_(req), raw_(is_raw_payload(req)) {}

std::string CommandArgs::refuse(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + req_.command + "`: " + reason;
}

std::expected<const swfw::Json*, std::string> CommandArgs::member(std::string_view key) const {
  // A raw payload has no keys to look up, so it is refused before args is examined.
  if (raw_)
    return std::unexpected(refuse(key, "command " + req_.command + " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
  if (req_.args.is_object()) {
    auto it = req_.args.find(std::string(key));
    // Points into the request's own JSON without a copy. A key present with the value null is
    // found here and refused later by the caller's type check.
    if (it != req_.args.end()) return &*it;
  }
  return std::unexpected(refuse(key, "command " + req_.command + " missing required key " + std::string(key)));
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!(*m)->is_string()) return std::unexpected(refuse(key, invalid_type(**m, kString)));
  return (*m)->get<std::string>();
}

std::expected<std::uint64_t, std::string> CommandArgs::u64(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  const swfw::Json& v = **m;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A non-negative number may also be stored as signed, so 5 is accepted in either form. -1 goes
  // on to the "invalid value" message and 1.5 to the "invalid type" one.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  if (v.is_number_integer())
    return std::unexpected(refuse(key, "invalid value: " + found(v) + ", expected " + std::string(kU64)));
  return std::unexpected(refuse(key, invalid_type(v, kU64)));
}

std::expected<std::vector<std::string>, std::string> CommandArgs::texts(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  const swfw::Json& v = **m;
  if (!v.is_array()) return std::unexpected(refuse(key, invalid_type(v, kSequence)));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // One element of another type refuses the whole list: for ["a", 2] the reason is "invalid
    // type: integer `2`, expected a string". An empty array is accepted and gives an empty vector.
    if (!e.is_string()) return std::unexpected(refuse(key, invalid_type(e, kString)));
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace sw

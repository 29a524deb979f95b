/*
 * Reads single JSON values into C++ types and words the errors for values that do not fit. number,
 * boolean, text and variant check the type before they convert, so a mismatch becomes a message
 * and not an exception from the JSON library. Their type errors go through invalid_type, which
 * uses describe to name what was found.
 */
#include "json_fields.hpp"

namespace sw::json_fields {

// Scalars are shown with their value, such as integer `5`; arrays and objects only by kind, which
// keeps messages short.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& v, const std::string& expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

// Integers are accepted as well and converted to double.
Read<double> number(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.get<double>();
}

Read<bool> boolean(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Read<std::string> text(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

namespace {

// Three names come out as `a`, `b` or `c`, and two as `a` or `b`.
std::string one_of(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += "`" + names[i] + "`";
  }
  return out;
}

// Returns the position in `names`, so the caller's list must be in the order it maps back to its
// enumeration. The match is exact, including case.
Read<std::size_t> by_name(const std::string& s, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (s == names[i]) return i;
  return std::unexpected("unknown variant `" + s + "`, expected " + one_of(names));
}

}  // namespace

Read<std::size_t> variant(const Json& v, const std::vector<std::string>& names, const std::string& enum_name) {
  if (v.is_string()) return by_name(v.get<std::string>(), names);
  if (v.is_object()) {
    if (v.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
    // The size check above guarantees that this one member exists. An unknown name is reported
    // before a value that is not null.
    const auto first = v.begin();
    const std::string& key = first.key();
    const Json& value = first.value();
    auto index = by_name(key, names);
    if (!index) return index;
    if (!value.is_null()) return std::unexpected(invalid_type(value, "unit variant"));
    return index;
  }
  return std::unexpected(invalid_type(v, "enum " + enum_name));
}

}  // namespace sw::json_fields

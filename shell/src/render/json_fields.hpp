/*
 * Fills a C++ record from JSON by means of a table of Field entries, each pairing a key with a
 * function that stores the value. required and optional make the entries, into and into_optional
 * make their setters from a member pointer and a value reader, and record runs the table over the
 * JSON. The table's order matters: it gives the positions in the array form and decides which
 * missing field is named. The first message ends the whole read.
 */
#pragma once
// A small typed reader over a parsed JSON tree. Records read from an object
// (unknown keys ignored, later duplicates win, missing required fields named
// in declaration order) or from an array of their values in declaration order.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sw::json_fields {

using Json = nlohmann::ordered_json;
// Holds either the value or a message for the user of the reader; the success type varies, the
// error is a string throughout.
template <class T>
using Read = std::expected<T, std::string>;

std::string describe(const Json& v);
std::string invalid_type(const Json& v, const std::string& expected);

Read<double> number(const Json& v);
Read<bool> boolean(const Json& v);
Read<std::string> text(const Json& v);

// An enumeration given as one of `names`, or as {"<name>": null}.
Read<std::size_t> variant(const Json& v, const std::vector<std::string>& names, const std::string& enum_name);

template <class T>
struct Field {
  // Only the pointer is kept, so the text must outlive the table; a string literal does.
  const char* name;
  bool required;  // false: may be missing
  bool nullable;  // true: null means absent
  std::function<std::expected<void, std::string>(const Json&, T&)> read;
};

template <class T>
Field<T> required(const char* name, std::function<std::expected<void, std::string>(const Json&, T&)> read) {
  return {name, true, false, std::move(read)};
}

// A missing key or a null leaves the member as T's default initialisation made it.
template <class T>
Field<T> optional(const char* name, std::function<std::expected<void, std::string>(const Json&, T&)> read) {
  return {name, false, true, std::move(read)};
}

// T must be default constructible. Values in an object are read in the document's order, so a bad
// value is reported before a missing field.
template <class T>
Read<T> record(const Json& v, const std::string& struct_name, const std::vector<Field<T>>& fields) {
  T out{};
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, value] : v.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (key != fields[i].name) continue;
        // Set before the null check: a key that is present counts as seen whatever its value.
        seen[i] = true;
        if (!(fields[i].nullable && value.is_null())) {
          if (auto r = fields[i].read(value, out); !r) return std::unexpected(r.error());
        }
        // One key fills at most one field, so a name listed twice in the table would reach only
        // its first entry.
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
    return out;
  }
  if (v.is_array()) {
    const std::string size = std::to_string(v.size());
    // The array form has no names to tell fields apart, so its length must match exactly. Even an
    // optional field needs its place, held by null: with three fields, two elements are refused.
    if (v.size() < fields.size())
      return std::unexpected("invalid length " + size + ", expected " + struct_name + " with " +
                             std::to_string(fields.size()) + " elements");
    if (v.size() > fields.size())
      return std::unexpected("invalid length " + size + ", expected fewer elements in array");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].nullable && v[i].is_null()) continue;
      if (auto r = fields[i].read(v[i], out); !r) return std::unexpected(r.error());
    }
    return out;
  }
  return std::unexpected(invalid_type(v, struct_name));
}

// Stops at the first element that fails and passes on that element's message without its position.
// An empty array gives an empty vector.
template <class T>
Read<std::vector<T>> sequence(const Json& v, const std::function<Read<T>(const Json&)>& element) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = element(e);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Binds a member to a reader of its value type.
template <class T, class M>
std::function<std::expected<void, std::string>(const Json&, T&)> into(M T::*member,
                                                                      std::function<Read<M>(const Json&)> read) {
  // The member pointer and the reader are held by value, so the setter can be used after this call
  // has returned. The member is assigned only when the read succeeds.
  return [member, read = std::move(read)](const Json& v, T& out) -> std::expected<void, std::string> {
    auto r = read(v);
    if (!r) return std::unexpected(r.error());
    out.*member = std::move(*r);
    return {};
  };
}

// Differs from into only in the member's type: the reader yields a plain M. It is not given null
// by record when the field was made with optional, so the member then stays empty.
template <class T, class M>
std::function<std::expected<void, std::string>(const Json&, T&)> into_optional(
    std::optional<M> T::*member, std::function<Read<M>(const Json&)> read) {
  return [member, read = std::move(read)](const Json& v, T& out) -> std::expected<void, std::string> {
    auto r = read(v);
    if (!r) return std::unexpected(r.error());
    out.*member = std::move(*r);
    return {};
  };
}

}  // namespace sw::json_fields

// Readers of a service call's JSON arguments, with the messages of a missing or mistyped one.
#include <stdexcept>

#include "runtime.hpp"

namespace swfw {

std::optional<std::string> arg_opt_string(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

std::string arg_string(const Json& args, const char* key) {
  auto value = arg_opt_string(args, key);
  if (!value) throw std::invalid_argument(std::string("missing \"") + key + "\"");
  return *value;
}

bool arg_bool(const Json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
  return it->get<bool>();
}

}  // namespace swfw

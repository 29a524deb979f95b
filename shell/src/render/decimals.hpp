#pragma once
// fixed_decimal for text builders: remembers the first value without a decimal
// form so that a builder can write on and refuse once at the end.
#include <optional>
#include <string>

#include "number_format.hpp"

namespace sw {

class Decimals {
 public:
  std::string operator()(double x, int decimals) {
    auto text = fixed_decimal(x, decimals);
    if (text) return *text;
    if (!error_)
      error_ = "the render plan gives a value that is not finite (" + num_str(x) + "): expected " + text.error();
    return {};
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::optional<std::string> error_;
};

}  // namespace sw

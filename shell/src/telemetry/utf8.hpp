#pragma once
// UTF-8 checks shared by the commands. The error texts are the ones the page
// already knows from the shell's earlier runtime, so they are kept word for word.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

struct Utf8Error {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence; nullopt when the input ends inside a sequence.
  std::optional<std::size_t> error_len;
  std::string describe() const;  // "invalid utf-8 sequence of 1 bytes from index 3", ...
};

// nullopt when `bytes` is valid UTF-8.
std::optional<Utf8Error> utf8_check(std::string_view bytes);
bool is_utf8(std::string_view bytes);

// Every invalid sequence (maximal subpart) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%" + two hex digits becomes that byte; anything else is kept, "+" included.
std::string percent_decode(std::string_view text);

}  // namespace sw

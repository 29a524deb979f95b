#pragma once
// write_file: the page's whole file as the raw body, the target in the "path" header.
#include <expected>
#include <string>

#include "swfw/command.hpp"

namespace sw {

// True when the call carried raw bytes rather than a JSON argument object.
bool is_raw_payload(const swfw::Request& req);

// The decoded target path of a successful write, or one message.
std::expected<std::string, std::string> write_file_raw(const swfw::Request& req);

}  // namespace sw

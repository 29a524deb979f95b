#pragma once
// How upload_file words a storage refusal: the status with its reason phrase
// and the start of the reply's body as text.
#include <string>
#include <string_view>

namespace sw {

// "403 Forbidden"; the bare code when the status has no standard phrase.
std::string status_text(long status);

// The body as text, by the charset the Content-Type names (UTF-8 when none or
// unknown); a byte-order mark wins over the charset; bad bytes become U+FFFD.
std::string decode_body(std::string_view body, std::string_view content_type);

// The first `n` code points of valid UTF-8 text.
std::string first_code_points(std::string_view text, std::size_t n);

}  // namespace sw

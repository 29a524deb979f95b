/*
 * Fails with one fixed message, whatever the input and application state.
 */
#include "transcode.hpp"

namespace sw {

std::expected<std::string, std::string> run_sidecar_transcode(swfw::AppHandle&, const std::string&) {
  return std::unexpected(std::string("transcode: not built yet"));
}

}  // namespace sw

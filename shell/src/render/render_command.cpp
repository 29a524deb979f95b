#include "render_command.hpp"

namespace sw {

std::expected<std::string, std::string> run_sidecar_render(swfw::AppHandle&, const std::string&, const std::string&,
                                                           const std::string&) {
  return std::unexpected(std::string("render: not built yet"));
}

}  // namespace sw

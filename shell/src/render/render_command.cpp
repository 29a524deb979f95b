/*
 * Runs one render as a call whose failures come back as text: it locates ffmpeg first, passes that
 * and the caller's arguments to render_job, and turns whatever either of them throws into an
 * "export stopped" message.
 */
#include "render_command.hpp"

#include <exception>

#include "crash_hook.hpp"
#include "ffmpeg_locator.hpp"
#include "pipeline.hpp"

namespace sw {

std::expected<std::string, std::string> run_sidecar_render(swfw::AppHandle& app, const std::string& plan_json,
                                                           const std::string& media_map_json,
                                                           const std::string& output) {
  try {
    auto ffmpeg = locate_ffmpeg(app);
    if (!ffmpeg) return std::unexpected(ffmpeg.error());
    return render_job(plan_json, media_map_json, output, *ffmpeg);
  } catch (const std::exception& e) {
    // The exception ends in this handler, so without this call it would leave no crash file.
    record_caught(std::current_exception());
    return std::unexpected(std::string("export stopped: ") + e.what());
  } catch (...) {
    record_caught(std::current_exception());
    return std::unexpected(std::string("export stopped: the render ended abnormally"));
  }
}

}  // namespace sw

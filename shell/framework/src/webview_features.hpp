#pragma once
// WebKit features every view gets where they differ from WebKit's defaults.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace swfw {

inline constexpr std::array<std::pair<std::string_view, bool>, 3> kFeatureOverrides{{
    {"WebCodecsVideo", true},
    {"WebCodecsAudio", true},
    // Scroll boxes scrolled on the compositor get layers of their own, and the
    // software GL redraws every layer each frame: a scrolling panel beside a
    // playing canvas cost about a fifth of every display frame. Scrolled on the
    // main thread instead, a scroll box is painted into the page's own tiles.
    {"AsyncOverflowScrolling", false},
}};

// WebKit's painting, read from the environment its web processes inherit.
// Software GL builds every shader program with LLVM, so a page whose first
// frame paints text, borders and icons on the GPU threads waits for a few
// hundred milliseconds of compiling; painted on the CPU threads while they are
// free, it shows at once. Canvases and video keep their GL layers.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kPaintingEnvironment{{
    {"WEBKIT_SKIA_HYBRID_PAINTING_MODE_STRATEGY", "PreferCPUIfIdle"},
}};

/** Sets the painting environment, keeping any value the user set. Before the first web process starts. */
void apply_painting_environment();

/** The state a feature is set to, or nothing to leave WebKit's default. */
constexpr std::optional<bool> feature_override(std::string_view id) {
  for (const auto& [name, on] : kFeatureOverrides)
    if (name == id) return on;
  return std::nullopt;
}

}  // namespace swfw

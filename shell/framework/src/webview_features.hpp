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

/** The state a feature is set to, or nothing to leave WebKit's default. */
constexpr std::optional<bool> feature_override(std::string_view id) {
  for (const auto& [name, on] : kFeatureOverrides)
    if (name == id) return on;
  return std::nullopt;
}

}  // namespace swfw

#pragma once
// WebKit features every view gets where they differ from WebKit's defaults.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace swfw {

inline constexpr std::array<std::pair<std::string_view, bool>, 4> kFeatureOverrides{{
    {"WebCodecsVideo", true},
    {"WebCodecsAudio", true},
    // Scroll boxes scrolled on the compositor get layers of their own, and the
    // software GL redraws every layer each frame: a scrolling panel beside a
    // playing canvas cost about a fifth of every display frame. Scrolled on the
    // main thread instead, a scroll box is painted into the page's own tiles.
    {"AsyncOverflowScrolling", false},
    // Composited only where the page changed: while a sequence plays that is
    // the monitor, the playhead's strip and the timecode, not the whole window
    // the software GL would otherwise draw again every display frame.
    {"UseDamagingInformationForCompositing", true},
}};

// WebKit's painting, read from the environment its web processes inherit.
// Software GL builds every shader program with LLVM: a first frame whose
// text, borders and icons were painted on the GPU threads waited a few
// hundred milliseconds for it. Painted on CPU threads while one is free, it
// showed at once; with fewer free workers than the first frame has tiles the
// rest spilled over to the GPU threads and the wait came back on some starts.
// Canvases and video keep their GL layers.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kPaintingEnvironment{{
    {"WEBKIT_SKIA_HYBRID_PAINTING_MODE_STRATEGY", "PreferCPUIfIdle"},
}};
inline constexpr std::string_view kCpuPaintingThreadsVariable = "WEBKIT_SKIA_CPU_PAINTING_THREADS";

// Eight workers were enough for every first frame on 8 cores; on fewer cores
// more workers than cores only take turns with the page's own threads.
inline constexpr unsigned kMaxCpuPaintingThreads = 8;

/** CPU painting threads for this many usable cores (0: not known). */
constexpr unsigned cpu_painting_threads(unsigned cores) {
  return cores == 0 ? kMaxCpuPaintingThreads : std::min(cores, kMaxCpuPaintingThreads);
}

/** The cores this process may run on (its affinity), or 0 when that cannot be read. */
unsigned usable_cores();

/** Sets the painting environment, keeping any value the user set. Before the first web process starts. */
void apply_painting_environment();

/** The state a feature is set to, or nothing to leave WebKit's default. */
constexpr std::optional<bool> feature_override(std::string_view id) {
  for (const auto& [name, on] : kFeatureOverrides)
    if (name == id) return on;
  return std::nullopt;
}

}  // namespace swfw

#include <algorithm>
#include <cmath>

#include "application_context.hpp"

namespace sw {

// A rounded violet tile with a light play triangle: 32x32, 8-bit RGBA, drawn
// here so the executable needs no image decoder for its window icon.
swfw::Icon default_window_icon() {
  constexpr int size = 32;
  swfw::Icon icon;
  icon.width = size;
  icon.height = size;
  icon.rgba.assign(size * size * 4, 0);

  auto inside_tile = [](double x, double y) {
    constexpr double lo = 1.5, hi = 30.5, r = 7.0;
    double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  // Triangle pointing right: (11,8) (11,24) (24,16).
  auto inside_play = [](double x, double y) {
    if (x < 11.0) return false;
    double half = (24.0 - x) * 8.0 / 13.0;
    return half >= 0 && std::abs(y - 16.0) <= half;
  };

  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double x = px + 0.5, y = py + 0.5;
      auto* p = &icon.rgba[(py * size + px) * 4];
      if (!inside_tile(x, y)) continue;
      bool play = inside_play(x, y);
      p[0] = play ? 0xf4 : 0x7c;
      p[1] = play ? 0xf1 : 0x3a;
      p[2] = play ? 0xff : 0xed;
      p[3] = 0xff;
    }
  }
  return icon;
}

}  // namespace sw

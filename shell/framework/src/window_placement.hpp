#pragma once
// Where a window the page opens first appears: centred on the window that
// asked for it, kept inside that window's monitor, rather than wherever the
// window system puts a new window (the screen's corner without a manager).
#include <algorithm>

namespace swfw {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Point {
  int x = 0, y = 0;
};

/** The top-left corner of a width × height window centred on `over`, moved inside `area` where it fits. */
inline Point centred_on(const Rect& over, int width, int height, const Rect& area) {
  Point p{over.x + (over.width - width) / 2, over.y + (over.height - height) / 2};
  // Too big for the monitor: its top-left corner stays on it, so its title bar can be reached.
  p.x = std::max(area.x, std::min(p.x, area.x + area.width - width));
  p.y = std::max(area.y, std::min(p.y, area.y + area.height - height));
  return p;
}

}  // namespace swfw

/*
 * Checks that a new window is centred over the asking one and then kept inside the monitor's area.
 */
#include <gtest/gtest.h>

#include "window_placement.hpp"

namespace swfw {
namespace {

TEST(WindowPlacement, CentresOnTheAskingWindowAndStaysOnItsMonitor) {
  const Rect screen{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    Rect over;
    int width, height;
    Rect area;
    int x, y;
  } cases[] = {
      {"centred on a window at the corner", {0, 0, 1280, 800}, 380, 480, screen, 450, 160},
      {"centred on a window elsewhere", {600, 200, 1100, 700}, 380, 640, screen, 960, 230},
      {"pulled back inside at the right and bottom", {1500, 800, 400, 200}, 960, 640, screen, 960, 440},
      {"larger than the monitor: top-left on it", {0, 0, 1280, 800}, 2400, 1200, screen, 0, 0},
      {"on a second monitor", {2000, 100, 1280, 720}, 380, 480, Rect{1920, 0, 1920, 1080}, 2450, 220},
  };
  for (const auto& c : cases) {
    // In the third case, centring gives x = 1500 + (400 - 960) / 2 = 1220 and y = 800 + (200 -
    // 640) / 2 = 580; the limits 1920 - 960 and 1080 - 640 pull it back to 960, 440.
    Point p = centred_on(c.over, c.width, c.height, c.area);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
  }
}

}  // namespace
}  // namespace swfw

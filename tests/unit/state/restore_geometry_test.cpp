// Where a restored window goes, and how large a window without a record opens.
#include <gtest/gtest.h>

#include <vector>

#include "state/restore_geometry.hpp"

namespace corvane::state {
namespace {

using corvane::FrameExtents;
using corvane::Monitor;
using corvane::PhysicalPosition;
using corvane::PhysicalRect;
using corvane::PhysicalSize;

// Two screens side by side, the right one at scale 2 and lower: in physical pixels
// the left spans x 0..1919, the right x 1920..5759 and y 200..2359.
const std::vector<Monitor> kMonitors = {
    {{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0},
    {{{1920, 200}, {3840, 2160}}, {{1920, 200}, {3840, 2120}}, 2.0},
};

// The initialiser is positional: width, height, x, y, prev_x, prev_y, maximized, visible,
// decorated, fullscreen. Reordering WindowRecord's fields would silently change what these tests
// build.
WindowRecord at(std::int32_t x, std::int32_t y, std::uint32_t width = 800,
                std::uint32_t height = 600) {
  return {width, height, x, y, 0, 0, false, true, true, false};
}

// The right corners lie at x + width and the lower ones at y + height. With width 800, x -800 puts
// the right corners at 0, on the first monitor, while -801 puts them at -1, off it. At the far
// edge of the range the sum is 6442450942, which no 32-bit integer holds.
TEST(RestorePosition, MovesWhenAnyCornerIsOnAMonitor) {
  struct Case {
    const char* what;
    WindowRecord record;
    std::optional<PhysicalPosition> corner;
  };
  // For a maximised record only prev_x and prev_y decide. Here x and y are far off screen and the
  // record is still restored; maximized_off is the reverse, with x and y on screen and the earlier
  // place 5000 pixels to the left.
  WindowRecord maximized = at(-5000, -5000);
  maximized.maximized = true;
  maximized.prev_x = 100;
  maximized.prev_y = 50;
  WindowRecord maximized_off = at(100, 50);
  maximized_off.maximized = true;
  maximized_off.prev_x = -5000;
  maximized_off.prev_y = 50;
  const Case cases[] = {
      {"inside the first", at(100, 50), PhysicalPosition{100, 50}},
      {"at the very top-left pixel", at(0, 0), PhysicalPosition{0, 0}},
      {"hanging off the right edge of the second: its top-left corner alone", at(5700, 300),
       PhysicalPosition{5700, 300}},
      {"hanging off the left: its top-right corner alone", at(-799, 10),
       PhysicalPosition{-799, 10}},
      {"above the first: its bottom corners alone", at(10, -599), PhysicalPosition{10, -599}},
      {"in the gap below the first, on the second by its right corners", at(1200, 1100),
       PhysicalPosition{1200, 1100}},
      {"entirely left of every monitor", at(-801, 10), std::nullopt},
      {"its right corners exactly on the left edge", at(-800, 10), PhysicalPosition{-800, 10}},
      {"right of every monitor", at(5760, 300), std::nullopt},
      {"below the first only, in the gap", at(0, 1080, 800, 100), std::nullopt},
      {"far off", at(-2147483647 - 1, -2147483647 - 1), std::nullopt},
      {"at the far edge of the range", at(2147483647, 2147483647, 4294967295u, 4294967295u),
       std::nullopt},
      {"maximised: the place before maximising counts", maximized, PhysicalPosition{100, 50}},
      {"maximised and the place before is off screen", maximized_off, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(restore_position(c.record, kMonitors), c.corner) << c.what;
  EXPECT_EQ(restore_position(at(100, 50), {}), std::nullopt) << "no monitors";
}

// With no size all four corners are one point. (1920, 0) is on neither monitor: the first ends at
// x 1919 and the second starts at y 200.
TEST(RestorePosition, AZeroSizedRecordNeedsItsCornerOnAMonitor) {
  EXPECT_EQ(restore_position(at(10, 10, 0, 0), kMonitors), (PhysicalPosition{10, 10}));
  EXPECT_EQ(restore_position(at(1920, 0, 0, 0), kMonitors), std::nullopt);
}

// (2000, 100) is right of the first monitor and above the second, so the first is the fallback.
// Only an empty list gives null here, and a caller has to allow for that.
TEST(MonitorAt, TheFirstContainingTheCornerElseTheFirst) {
  EXPECT_EQ(monitor_at(kMonitors, {2000, 300}), &kMonitors[1]);
  EXPECT_EQ(monitor_at(kMonitors, {10, 10}), &kMonitors[0]);
  EXPECT_EQ(monitor_at(kMonitors, {2000, 100}), &kMonitors[0]);
  EXPECT_EQ(monitor_at({}, {0, 0}), nullptr);
}

// The window with its frame fits: the frame's sides come off the work area first.
TEST(FitToWorkArea, CutsTheFramedWindowToTheWorkAreaButNotBelowTheMinimum) {
  // Each side is the smaller of the wanted size and the work area less the frame, then raised to
  // the minimum if below it. The minimum wins even when the window then overflows the screen: at
  // scale 2 the height is 1200 in a work area of 1040.
  struct Case {
    const char* what;
    PhysicalSize size, minimum;
    PhysicalRect work_area;
    FrameExtents frame;
    PhysicalSize fitted;
  };
  const PhysicalRect laptop{{0, 0}, {1366, 740}};
  // The first two extents come off the width, the last two off the height. Under xfwm4 the laptop
  // leaves 740 - 27 - 4 = 709 for the height, while 1366 - 8 = 1358 still holds the width of 1280.
  // The UINT32_MAX and 1 case would wrap to 0 if added in 32 bits, and the window would wrongly
  // keep its full width.
  const FrameExtents xfwm4{4, 4, 27, 4}, openbox{1, 1, 21, 5};
  const Case cases[] = {
      {"fits already", {1280, 860}, {420, 600}, {{0, 0}, {1920, 1040}}, {}, {1280, 860}},
      {"fits already, frame and all",
       {1280, 860},
       {420, 600},
       {{0, 0}, {1920, 1040}},
       xfwm4,
       {1280, 860}},
      {"a 1366 x 768 laptop", {1280, 860}, {420, 600}, laptop, {}, {1280, 740}},
      {"a 1366 x 768 laptop under xfwm4", {1280, 860}, {420, 600}, laptop, xfwm4, {1280, 709}},
      {"a 1366 x 768 screen under openbox",
       {1280, 860},
       {420, 600},
       {{0, 0}, {1366, 768}},
       openbox,
       {1280, 742}},
      {"a frame as wide as the screen",
       {1280, 860},
       {420, 600},
       laptop,
       {700, 700, 0, 0},
       {420, 740}},
      {"a frame wider than the screen",
       {1280, 860},
       {420, 600},
       laptop,
       {UINT32_MAX, 1, 0, 0},
       {420, 740}},
      {"scale 2 on 1920 x 1080",
       {2560, 1720},
       {840, 1200},
       {{0, 0}, {1920, 1040}},
       {},
       {1920, 1200}},
      {"a tiny screen", {1280, 860}, {420, 600}, {{0, 0}, {400, 300}}, {}, {420, 600}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_to_work_area(c.size, c.minimum, c.work_area, c.frame), c.fitted) << c.what;
}

TEST(WorkAreasBounds, HoldsEveryMonitorsWorkArea) {
  // Work areas count, not whole monitors: the lower edge is 200 + 2120 = 2320, though the second
  // screen reaches 2360.
  EXPECT_EQ(work_areas_bounds(kMonitors), (PhysicalRect{{0, 0}, {5760, 2320}}));
  const std::vector<Monitor> left_and_above = {
      {{{0, 0}, {1920, 1080}}, {{0, 30}, {1920, 1050}}, 1.0},
      {{{-1280, -1024}, {1280, 1024}}, {{-1280, -1024}, {1280, 1000}}, 1.0},
  };
  // Positions may be negative, so the size is a difference of edges: 1920 + 1280 = 3200 wide, and
  // 30 + 1050 + 1024 = 2104 high.
  EXPECT_EQ(work_areas_bounds(left_and_above), (PhysicalRect{{-1280, -1024}, {3200, 2104}}));
  EXPECT_EQ(work_areas_bounds({}), std::nullopt);
}

} // namespace
} // namespace corvane::state

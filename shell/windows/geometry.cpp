/*
 * Converts logical sizes to physical pixels and fits a rectangle into a work area, treating each
 * axis independently.
 */
#include "shell/windows/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::shell::windows {

std::int32_t physical_pixels(double logical, unsigned dpi) {
  // The double operand keeps the division fractional: 101 at 120 DPI gives 126.25, hence 126.
  return static_cast<std::int32_t>(std::lround(logical * dpi / kBaseDpi));
}

PhysicalSize physical_size(LogicalSize logical, unsigned dpi) {
  // Clamped before the cast, since -1 would wrap to a huge unsigned size.
  return {static_cast<std::uint32_t>(std::max(0, physical_pixels(logical.width, dpi))),
          static_cast<std::uint32_t>(std::max(0, physical_pixels(logical.height, dpi)))};
}

double scale_factor(unsigned dpi) {
  return static_cast<double>(dpi) / kBaseDpi;
}

namespace {
// One axis: the extent no larger than the room, the start moved back inside it.
void fit_axis(std::int32_t& start, std::uint32_t& extent, std::int32_t room_start,
              std::uint32_t room_extent) {
  // Shrinking comes first, so that a start moved back from the far edge cannot pass the near one.
  extent = std::min(extent, room_extent);
  const std::int64_t room_end = std::int64_t(room_start) + room_extent;
  const std::int64_t end = std::int64_t(start) + extent;
  // Start 1800 with extent 400 in a room of 0 to 1920 ends at 2200, so start becomes 1520.
  if (end > room_end) start = static_cast<std::int32_t>(room_end - extent);
  start = std::max(start, room_start);
}
} // namespace

PhysicalRect fit_into(PhysicalRect window, PhysicalRect work_area) {
  fit_axis(window.position.x, window.size.width, work_area.position.x, work_area.size.width);
  fit_axis(window.position.y, window.size.height, work_area.position.y, work_area.size.height);
  return window;
}

} // namespace corvane::shell::windows

#include "state/restore_geometry.hpp"

#include <algorithm>

namespace corvane::state {

bool contains(const corvane::PhysicalRect& area, std::int64_t x, std::int64_t y) {
  const std::int64_t left = area.position.x, top = area.position.y;
  return x >= left && x < left + area.size.width && y >= top && y < top + area.size.height;
}

std::optional<corvane::PhysicalPosition>
restore_position(const WindowRecord& record, std::span<const corvane::Monitor> monitors) {
  const std::int32_t x = record.maximized ? record.prev_x : record.x;
  const std::int32_t y = record.maximized ? record.prev_y : record.y;
  // 64 bits: a corner of a window at the far edge of the 32-bit range lies beyond it.
  const std::int64_t right = std::int64_t{x} + record.width;
  const std::int64_t bottom = std::int64_t{y} + record.height;
  const std::int64_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
  for (const auto& monitor : monitors)
    for (const auto& corner : corners)
      if (contains(monitor.bounds, corner[0], corner[1])) return corvane::PhysicalPosition{x, y};
  return std::nullopt;
}

const corvane::Monitor* monitor_at(std::span<const corvane::Monitor> monitors,
                                   corvane::PhysicalPosition corner) {
  for (const auto& monitor : monitors)
    if (contains(monitor.bounds, corner.x, corner.y)) return &monitor;
  return monitors.empty() ? nullptr : &monitors.front();
}

corvane::PhysicalSize fit_to_work_area(corvane::PhysicalSize size, corvane::PhysicalSize minimum,
                                       const corvane::PhysicalRect& work_area) {
  return {std::max(std::min(size.width, work_area.size.width), minimum.width),
          std::max(std::min(size.height, work_area.size.height), minimum.height)};
}

} // namespace corvane::state

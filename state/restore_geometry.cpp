/*
 * Works out where a window goes and how large it may be from plain rectangles, without asking the
 * system for anything. Both monitor searches test their points through contains, so they agree on
 * which monitor an edge belongs to. Positions are signed and sizes unsigned 32-bit numbers, so
 * their sums are taken in 64 bits and narrowed only at the end.
 */
#include "state/restore_geometry.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::state {

// The right and bottom edges are left out, so monitors side by side do not both claim their shared
// edge: with left 0 and width 1920, x 1919 is inside and 1920 is not.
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
  // One corner on a monitor is enough: x -300 with width 800 puts the right corners at 500, so a
  // window partly off the left edge keeps its place if either y is on the monitor too.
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
                                       const corvane::PhysicalRect& work_area,
                                       const corvane::FrameExtents& frame) {
  // 64 bits: neither the frame nor the difference may wrap.
  const auto room = [](std::uint32_t area, std::uint32_t a, std::uint32_t b) {
    const std::int64_t left = std::int64_t{area} - a - b;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0));
  };
  const std::uint32_t width = room(work_area.size.width, frame.left, frame.right);
  const std::uint32_t height = room(work_area.size.height, frame.top, frame.bottom);
  // The minimum is applied last and so wins over the room: 300 pixels of room and a minimum of 400
  // give 400.
  return {std::max(std::min(size.width, width), minimum.width),
          std::max(std::min(size.height, height), minimum.height)};
}

std::optional<corvane::PhysicalRect> work_areas_bounds(std::span<const corvane::Monitor> monitors) {
  if (monitors.empty()) return std::nullopt;
  // The seeds are inside out so that the first monitor replaces all four; the check for an empty
  // list keeps them from reaching the subtraction in extent.
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const auto& monitor : monitors) {
    const auto& area = monitor.work_area;
    left = std::min<std::int64_t>(left, area.position.x);
    top = std::min<std::int64_t>(top, area.position.y);
    right = std::max(right, std::int64_t{area.position.x} + area.size.width);
    bottom = std::max(bottom, std::int64_t{area.position.y} + area.size.height);
  }
  const auto extent = [](std::int64_t from, std::int64_t to) {
    // Work areas 1920 wide at -1920 and 0 give 1920 - (-1920) = 3840. Far-apart positions can
    // exceed 32 bits, hence the cap.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(to - from, UINT32_MAX));
  };
  return corvane::PhysicalRect{{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)},
                               {extent(left, right), extent(top, bottom)}};
}

} // namespace corvane::state

// Where and how large a restored window is: decisions in physical pixels, without a
// window or a display.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/types.hpp"
#include "state/record.hpp"

namespace corvane::state {

// At or right of the left edge and left of the left edge plus the width; likewise
// vertically.
bool contains(const corvane::PhysicalRect& area, std::int64_t x, std::int64_t y);

// The outer corner to move a restored window to: (prev_x, prev_y) for a maximised
// record, (x, y) otherwise. Nothing when none of the four corners of the record's
// rectangle at that corner lies on a monitor: the window stays where the system put it.
std::optional<corvane::PhysicalPosition>
restore_position(const WindowRecord& record, std::span<const corvane::Monitor> monitors);

// The monitor a window whose outer corner is at `corner` opens on: the first that
// contains the corner, else the first listed. nullptr without monitors.
const corvane::Monitor* monitor_at(std::span<const corvane::Monitor> monitors,
                                   corvane::PhysicalPosition corner);

// The inner `size` cut down so that the window, with the frame the system draws around
// it, fits the work area; never below `minimum`.
corvane::PhysicalSize fit_to_work_area(corvane::PhysicalSize size, corvane::PhysicalSize minimum,
                                       const corvane::PhysicalRect& work_area,
                                       const corvane::FrameExtents& frame = {});

// The smallest rectangle that holds every monitor's work area: as far as a window can
// reach, spread over several monitors. Nothing without monitors.
std::optional<corvane::PhysicalRect> work_areas_bounds(std::span<const corvane::Monitor> monitors);

} // namespace corvane::state

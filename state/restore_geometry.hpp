// Where and how large a restored window is: decisions in physical pixels, without a
// window or a display.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/types.hpp"
#include "state/record.hpp"

namespace corvane::state {

// At or right of the left edge and left of the left edge plus the width; likewise
// vertically.
bool contains(const shell::PhysicalRect& area, std::int64_t x, std::int64_t y);

// The outer corner to move a restored window to: (prev_x, prev_y) for a maximised
// record, (x, y) otherwise. Nothing when none of the four corners of the record's
// rectangle at that corner lies on a monitor: the window stays where the system put it.
std::optional<shell::PhysicalPosition> restore_position(const WindowRecord& record,
                                                        std::span<const shell::Monitor> monitors);

// The monitor a window whose outer corner is at `corner` opens on: the first that
// contains the corner, else the first listed. nullptr without monitors.
const shell::Monitor* monitor_at(std::span<const shell::Monitor> monitors,
                                 shell::PhysicalPosition corner);

// `size` cut down to the work area, but never below `minimum`.
shell::PhysicalSize fit_to_work_area(shell::PhysicalSize size, shell::PhysicalSize minimum,
                                     const shell::PhysicalRect& work_area);

} // namespace corvane::state

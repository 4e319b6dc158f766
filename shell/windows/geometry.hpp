// The window's arithmetic, free of system calls: logical to physical pixels at a DPI,
// and a first window that fits the work area of its monitor.
#pragma once

#include <cstdint>

#include "base/types.hpp"

namespace corvane::shell::windows {

// Windows' reference DPI: 96 dots per inch is a scale factor of 1.
inline constexpr unsigned kBaseDpi = 96;

// Logical pixels at `dpi`, rounded to the nearest physical pixel.
std::int32_t physical_pixels(double logical, unsigned dpi);
PhysicalSize physical_size(LogicalSize logical, unsigned dpi);
double scale_factor(unsigned dpi);

// `window` (frame included) made to fit `work_area`: no larger than it, and moved
// inside it where it sticks out. A window that fits is left where it is.
PhysicalRect fit_into(PhysicalRect window, PhysicalRect work_area);

} // namespace corvane::shell::windows

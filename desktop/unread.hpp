// What the unread count looks like outside the page: the window title, the tray
// tooltip and the taskbar badge.
#pragma once

#include <cstdint>
#include <string>

#include "base/types.hpp"

namespace corvane::desktop {

// "Corvane" at 0, "(7) Corvane" from 1 to 99, "(99+) Corvane" from 100 on.
std::string unread_title(std::uint32_t count);

// "Corvane" at 0, "Corvane — 7 unread" (U+2014) from 1 to 99, "99+" from 100 on.
std::string unread_tooltip(std::uint32_t count);

// The 16 × 16 badge for every non-zero count: a red disc in a white ring on a
// transparent ground. It carries no digits; the number is in the title and tooltip.
corvane::RgbaImage unread_badge();

} // namespace corvane::desktop

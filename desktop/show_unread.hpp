// The body of `set_unread_count`: title, tray tooltip and taskbar badge, in this order.
#pragma once

#include <cstdint>

#include "shell/application.hpp"
#include "shell/window.hpp"

namespace corvane::desktop {

inline constexpr std::string_view kTrayIconId = "corvane-tray";

// Every step runs even when the one before failed; failures are ignored.
void show_unread_count(const shell::Application& app, shell::Window& window, std::uint32_t count);

} // namespace corvane::desktop

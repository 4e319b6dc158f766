// Desktop notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::gtk {

// Sends Notify without waiting for the answer. The server assigns its own ids.
Result<void> notify(std::string_view app_name, std::string_view title, std::string_view body);

} // namespace corvane::shell::gtk

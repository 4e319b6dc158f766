// Names that several folders use, each defined once.
#pragma once

#include <string_view>

namespace corvane {

// The label of the one application window, by which every part finds it, and to
// which the permission set grants the page commands.
inline constexpr std::string_view kMainWindow = "main";

} // namespace corvane

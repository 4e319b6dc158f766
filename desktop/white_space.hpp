// Trimming by the Unicode White_Space property, for texts that come from outside
// (deep links, the release key).
#pragma once

#include <string_view>

namespace corvane::desktop {

// `text` without leading and trailing White_Space code points. Ill-formed UTF-8 is
// not white space, so it stays and stops the trim.
std::string_view trim_white_space(std::string_view text);

} // namespace corvane::desktop

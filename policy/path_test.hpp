// Whether a path handed in from outside (a deep link, a second launch) may be
// opened under the production origin.
#pragma once

#include <string_view>

namespace corvane::policy {

// `path_text` is a path with an optional query and fragment, e.g.
// "/chat/123?tab=2#latest". True when accepted. Allocates nothing.
bool path_test(std::string_view path_text);

} // namespace corvane::policy

// Libraries of this program's own that it loads only when it needs them, so that a
// process that never does (a second launch) never pays for linking them.
#pragma once

#include "base/result.hpp"

namespace corvane::shell {

// Loads `file_name` from beside the executable (the build tree) or from
// ../lib/corvane/ (an installed client), and returns its export `symbol`. A library
// once loaded stays loaded.
Result<void*> load_module_symbol(const char* file_name, const char* symbol);

} // namespace corvane::shell

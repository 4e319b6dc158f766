// Files of this program's own that it loads or starts only when it needs them, so
// that a process that never does (a second launch) never pays for linking them.
#pragma once

#include <string>

#include "base/result.hpp"

namespace corvane::shell {

// The path of `file_name` beside the executable (the build tree) or in ../lib/corvane/
// (an installed client).
Result<std::string> own_file_path(const char* file_name);

// Loads the library `file_name`, found as above, and returns its export `symbol`. A
// library once loaded stays loaded.
Result<void*> load_module_symbol(const char* file_name, const char* symbol);

} // namespace corvane::shell

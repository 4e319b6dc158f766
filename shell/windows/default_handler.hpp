// Handing an address to the program Windows has for its scheme.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::windows {

// Only web, mail and telephone addresses go to the shell: ShellExecuteExW would also
// run a program named by a file: address or a bare path, or hand the text to any
// program that has claimed some scheme.
bool may_open_with_default_handler(std::string_view url);

// ShellExecuteExW's "open", which returns once the system has taken the request, with
// no error box of its own.
Result<void> open_with_default_handler(std::string_view url);

} // namespace corvane::shell::windows

// Starting a program the way the Windows shell's "open" does: a path and one parameter
// text. Free of GTK and GLib, so the updater needs no backend for it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell {

// Whether `program` is a file that can be started: it exists and is executable.
Result<void> check_program(const std::string& program);

// Starts `program` with `parameters`, split by the CommandLineToArgvW rules, in a
// session of its own; does not wait for it. Fails for a file that is not executable
// and when the program could not be started.
Result<void> start_program(const std::string& program, std::string_view parameters);

} // namespace corvane::shell

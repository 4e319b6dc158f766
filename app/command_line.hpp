// The two options a person types: `--help` and `--version` print a text and end the
// process before anything else happens, a running client included.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvane/config.hpp"

namespace corvane::app {

// The text to print instead of starting, or nothing for any other command line.
std::optional<std::string> informational_text(const config::BuildConfig& config,
                                              const std::vector<std::string>& args);

} // namespace corvane::app

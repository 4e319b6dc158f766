// What the command line decides before anything else happens, a running client
// included: -h/--help and -V/--version print a text and end the launch with status 0,
// any other option ends it with one line on standard error and status 2. Options are
// read wherever they stand up to "--"; every other argument, and everything after
// "--", is the launch's to use or to hand over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvane/config.hpp"

namespace corvane::app {

// A launch that ends on its options: the text for standard output (status 0) or
// standard error (any other status), and the process's status.
struct OptionsEnding {
  std::string text;
  int status = 0;
};

// Status of a command line that names an option we do not have.
inline constexpr int kUsageStatus = 2;

// How the launch with `args` (program path first) ends on its options, or nothing
// when it goes on. The first option decides.
std::optional<OptionsEnding> options_ending(const config::BuildConfig& config,
                                            const std::vector<std::string>& args);

// Writes the ending's text to its stream; its status.
int end_on_options(const OptionsEnding& ending);

} // namespace corvane::app

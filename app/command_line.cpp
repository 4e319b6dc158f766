/*
 * Decides from the argument list alone whether a launch ends at once, and with which text and
 * status. The scan prints nothing: it returns the ending, and the caller chooses where it goes.
 * end_on_options writes it to a standard stream, while the Windows entry point writes the text to
 * a console, file or pipe itself. Nothing is kept between calls.
 */
#include "app/command_line.hpp"

#include <cstdio>
#include <string_view>

namespace corvane::app {
namespace {

std::string help_text(const config::BuildConfig& config) {
  const std::string name(config.product_name), scheme(config.scheme);
  return "Usage: corvane [OPTION] [LINK]...\n"
         "\n"
         "Opens " +
         name + ", or brings the running " + name +
         " to the front. The first\n"
         "LINK that is a " +
         scheme +
         ": link or an address of the service opens that\n"
         "page; other arguments are ignored. While " +
         name +
         " runs, a launch hands all\n"
         "its arguments to it and ends. Closing the window keeps " +
         name +
         " in the\n"
         "tray; choose Quit there to end it.\n"
         "\n"
         "  -h, --help     show this text and end\n"
         "  -V, --version  show the version and end\n"
         "  --             no argument after this one is an option\n"
         "\n"
         "Options count wherever they stand before \"--\", and end the launch at once:\n"
         "nothing starts and nothing is handed to a running " +
         name +
         ". Any other\n"
         "argument that begins with \"-\" is refused, with status 2.\n";
}

} // namespace

std::optional<OptionsEnding> options_ending(const config::BuildConfig& config,
                                            const std::vector<std::string>& args) {
  // Index 0 is the program path, so the scan starts at 1, and an empty list simply goes on.
  // `corvane -x --help` ends at -x with status 2; `corvane -- --help` stops at "--" and the launch
  // goes on.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;
    // "-" alone is an argument, as it is for most commands.
    if (arg.size() < 2 || arg.front() != '-') continue;
    if (arg == "-h" || arg == "--help") return OptionsEnding{help_text(config), 0};
    if (arg == "-V" || arg == "--version")
      return OptionsEnding{
          std::string(config.product_name) + " " + std::string(config.version) + "\n", 0};
    return OptionsEnding{
        "corvane: unknown option '" + std::string(arg) + "' (see corvane --help)\n", kUsageStatus};
  }
  return std::nullopt;
}

// Does not end the process: main has to return this status.
int end_on_options(const OptionsEnding& ending) {
  std::fputs(ending.text.c_str(), ending.status == 0 ? stdout : stderr);
  return ending.status;
}

} // namespace corvane::app

#include "app/command_line.hpp"

namespace corvane::app {

std::optional<std::string> informational_text(const config::BuildConfig& config,
                                              const std::vector<std::string>& args) {
  if (args.size() != 2) return std::nullopt;
  const std::string name(config.product_name);
  if (args[1] == "--version") return name + " " + std::string(config.version) + "\n";
  if (args[1] != "--help") return std::nullopt;
  return "Usage: corvane [LINK]\n"
         "\n"
         "Opens " +
         name + ", or brings the running " + name + " to the front. LINK, a " +
         std::string(config.scheme) +
         ": link or an address of the service, opens that page.\n"
         "Closing the window keeps " +
         name +
         " in the tray; choose Quit there to end it.\n"
         "\n"
         "  --help     show this text\n"
         "  --version  show the version\n";
}

} // namespace corvane::app

// The `corvane` command. A launch while the client runs hands its arguments over from
// here, linking nothing but the C++ runtime; every other launch becomes the client
// itself (corvane-client, which decides again: the lock may have changed hands since).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/hand_over.hpp"
#include "corvane/config.hpp"
#include "shell/instance/instance.hpp"
#include "shell/process/module.hpp"

namespace {

constexpr const char* kClient = "corvane-client";

} // namespace

int main(int argc, char** argv) {
  using corvane::config::kBuild;
  const std::vector<std::string> args(argv, argv + argc);
  if (auto ending = corvane::app::options_ending(kBuild, args))
    return corvane::app::end_on_options(*ending);
  // Any doubt (no usable folder, and no client answers) is the client's to report.
  if (auto claim = corvane::shell::instance::claim_session(kBuild.app_id); claim && !claim->first) {
    if (corvane::app::hand_over(claim->endpoint, args)) return 0;
    std::fprintf(stderr, "error while running Corvane desktop: %s\n", corvane::app::kNotHandedOver);
    return 1;
  }
  // The lock taken here is closed by exec: the client takes it again.
  auto client = corvane::shell::own_file_path(kClient);
  if (client) execv(client->c_str(), argv);
  std::fprintf(stderr, "error while running Corvane desktop: cannot start %s\n", kClient);
  return 1;
}

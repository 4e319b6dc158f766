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

// True when another process holds the instance lock. Any doubt (no runtime folder, a
// refused one) is the client's to report.
bool client_runs(const std::string& lock) {
  const auto first = corvane::shell::instance::hold_instance_lock(lock);
  return first.ok() && !first.value();
}

} // namespace

int main(int argc, char** argv) {
  using corvane::config::kBuild;
  const std::vector<std::string> args(argv, argv + argc);
  if (auto ending = corvane::app::options_ending(kBuild, args))
    return corvane::app::end_on_options(*ending);
  if (auto location = corvane::shell::instance::session_location(kBuild.app_id);
      location && client_runs(location->lock)) {
    corvane::app::hand_over(location->endpoint, args);
    return 0;
  }
  // The lock taken here is closed by exec: the client takes it again.
  auto client = corvane::shell::own_file_path(kClient);
  if (client) execv(client->c_str(), argv);
  std::fprintf(stderr, "error while running Corvane desktop: cannot start %s\n", kClient);
  return 1;
}

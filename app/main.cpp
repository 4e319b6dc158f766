// The client, started by the `corvane` launcher (app/launcher.cpp) or directly.
#include <sys/prctl.h>

#include "app/backend_options.hpp"
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "shell/gtk/loader.hpp"
#include "update/updater.hpp"

int main(int argc, char** argv) {
  using corvane::config::kBuild;
  std::vector<std::string> args(argv, argv + argc);
  if (auto ending = corvane::app::options_ending(kBuild, args))
    return corvane::app::end_on_options(*ending);
  // Named as the command a person types, not as this file, in process lists.
  prctl(PR_SET_NAME, "corvane");
  auto factory = corvane::shell::gtk::runtime_factory(corvane::app::backend_options(kBuild));
  return corvane::app::run_client(kBuild, std::move(args), std::move(factory),
                                  corvane::update::run_update);
}

// The one export of the update library; see update/module.hpp.
#include <string>

#include "update/updater.hpp"

extern "C" __attribute__((visibility("default"))) bool
corvane_run_update(corvane::shell::Application* app,
                   const corvane::update::UpdaterSettings* settings, std::string* error) {
  auto ran = corvane::update::run_update(*app, *settings);
  if (!ran) *error = ran.error().message;
  return ran.ok();
}

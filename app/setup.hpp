// The set-up step, run once on the event-loop thread when the loop starts.
#pragma once

#include "app/startup.hpp"
#include "shell/application.hpp"
#include "url/url.hpp"

namespace corvane::app {

struct SetupState {
  url::Url production_origin;
  QuitFlag quit;
  bool updates_enabled = false;
};

Result<void> setup(shell::Application& app, const SetupState& state);

} // namespace corvane::app

#include "app/setup.hpp"

#include "app/main_window.hpp"

namespace corvane::app {

Result<void> setup(shell::Application& app, const SetupState& state) {
  const url::Url& start_url = state.production_origin;
  auto window = build_main_window(app, start_url, state.production_origin, state.quit);
  if (!window) return window.error();
  return success();
}

}  // namespace corvane::app

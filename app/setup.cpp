#include "app/setup.hpp"

#include "app/main_window.hpp"
#include "desktop/tray.hpp"

namespace corvane::app {

Result<void> setup(shell::Application& app, const SetupState& state) {
  // 1. The tray, before the main window: a failure ends set-up with no window built.
  if (auto tray = desktop::create_tray(app, state.production_origin, state.quit); !tray)
    return tray.error();
  const url::Url& start_url = state.production_origin;
  auto window = build_main_window(app, start_url, state.production_origin, state.quit);
  if (!window) return window.error();
  return success();
}

}  // namespace corvane::app

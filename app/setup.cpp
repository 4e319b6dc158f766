#include "app/setup.hpp"

#include "app/main_window.hpp"
#include "desktop/open_links.hpp"
#include "desktop/tray.hpp"
#include "desktop/url_scheme.hpp"
#include "policy/deep_link.hpp"
#include "update/facility.hpp"

namespace corvane::app {

Result<void> setup(shell::Application& app, const SetupState& state) {
  // 1. The tray, before the main window: a failure ends set-up with no window built.
  if (auto tray = desktop::create_tray(app, state.production_origin, state.quit); !tray)
    return tray.error();
  // 2. The first argument that resolves as a deep link, else the production origin.
  const url::Url start_url = policy::start_url(app.args(), state.production_origin);
  auto window = build_main_window(app, start_url, state.production_origin, state.quit);
  if (!window) return window.error();
  // 4. Links opened while the client runs. Start-up always installs the facility.
  auto* scheme = app.facility<desktop::UrlSchemeFacility>();
  if (!scheme) return fail("the URL-scheme facility is not installed");
  scheme->on_open_link([origin = state.production_origin](shell::Application& app,
                                                          const std::vector<url::Url>& urls) {
    desktop::handle_opened_links(app, urls, origin);
  });
  // 5. The update task, on the background pool; an endpoint that does not parse starts
  // none. Its requests wait for the main window's first page, so that they do not
  // compete with its load.
  if (state.updates_enabled)
    if (auto* updater = app.facility<update::UpdaterFacility>()) {
      window.value()->on_event([app, updater](shell::WindowEvent& event) mutable {
        if (event.kind() == shell::WindowEvent::Kind::page_loaded) updater->first_page_loaded(app);
      });
      updater->start(app);
    }
  return success();
}

} // namespace corvane::app

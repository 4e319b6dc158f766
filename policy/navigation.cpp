/*
 * Turns the verdicts of classify into a yes or no for the web view, plus the action that goes with
 * a no. Both callbacks test each address against their own copy of the origin: true lets the web
 * view go on, false stops it. A new-window request for an in-app address is refused as a window
 * and sent through route_main_window instead.
 */
#include "policy/navigation.hpp"

#include "policy/classify.hpp"

namespace corvane::policy {

namespace {
void bring_to_front(shell::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}
} // namespace

void show_main_window(const shell::Application& app) {
  if (auto window = app.get_window(kMainWindow)) bring_to_front(*window);
}

void route_main_window(const shell::Application& app, const url::Url& url) {
  auto window = app.get_window(kMainWindow);
  // With no main window the address is dropped, and none is created here.
  if (!window) return;
  (void)window->navigate(url);
  bring_to_front(*window);
}

shell::UrlDecision navigation_callback(shell::Application app, url::Url production_origin,
                                       OpenExternally open_externally) {
  return [app = std::move(app), origin = std::move(production_origin),
          open_externally = std::move(open_externally)](const url::Url& url) {
    switch (classify(origin, url, RequestKind::navigation)) {
    case Verdict::in_app:
      return true;
    case Verdict::external:
      open_externally(url);
      return false;
    case Verdict::pop_up: // a navigation never receives it
    case Verdict::blocked:
      return false;
    }
    // Every case above returns, so only a value outside the enumerators gets here, and it is
    // refused.
    return false;
  };
}

shell::UrlDecision new_window_callback(shell::Application app, url::Url production_origin,
                                       OpenExternally open_externally) {
  return [app = std::move(app), origin = std::move(production_origin),
          open_externally = std::move(open_externally)](const url::Url& url) {
    switch (classify(origin, url, RequestKind::new_window_request)) {
    case Verdict::pop_up:
      return true;
    case Verdict::in_app:
      route_main_window(app, url);
      return false;
    case Verdict::external:
      open_externally(url);
      return false;
    case Verdict::blocked:
      return false;
    }
    return false;
  };
}

} // namespace corvane::policy

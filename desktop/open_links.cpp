#include "desktop/open_links.hpp"

#include "desktop/url_scheme.hpp"
#include "policy/deep_link.hpp"
#include "policy/navigation.hpp"

namespace corvane::desktop {

void handle_opened_links(const shell::Application& app, const std::vector<url::Url>& urls,
                         const url::Url& production_origin) {
  for (const auto& url : urls) {
    if (auto target = policy::resolve_deep_link(url.href(), production_origin)) {
      policy::route_main_window(app, *target);
      return;
    }
  }
  policy::show_main_window(app);
}

void handle_second_launch_arguments(shell::Application& app, std::span<const std::string> args,
                                    const url::Url& production_origin) {
  if (auto* scheme = app.facility<UrlSchemeFacility>()) scheme->examine(app, args);
  const auto after_program = args.empty() ? args : args.subspan(1);
  if (auto target = policy::first_deep_link(after_program, production_origin))
    policy::route_main_window(app, *target);
  else
    policy::show_main_window(app);
}

} // namespace corvane::desktop

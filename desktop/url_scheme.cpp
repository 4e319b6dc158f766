#include "desktop/url_scheme.hpp"

#include "policy/deep_link.hpp"

namespace corvane::desktop {

Result<shell::Facility::Init> UrlSchemeFacility::initialise(shell::Application& app) {
  examine(app, app.args());
  return Init::proceed;
}

void UrlSchemeFacility::examine(shell::Application& app, std::span<const std::string> args) const {
  auto link = policy::scheme_link_argument(args, schemes_);
  if (link && handler_) handler_(app, {*link});
}

} // namespace corvane::desktop

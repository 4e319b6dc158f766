// The URL-scheme facility: knows the declared schemes and delivers open-link
// notifications. Registering the scheme with the system belongs to installation.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "url/url.hpp"

namespace corvane::desktop {

// One notification: absolute URLs in their standard serialisation.
using OpenLinkHandler = std::function<void(shell::Application&, const std::vector<url::Url>&)>;

class UrlSchemeFacility : public shell::Facility {
public:
  explicit UrlSchemeFacility(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  std::string_view name() const override { return "url-scheme"; }
  // Examines the process's own arguments. No handler exists yet, so a link found
  // here reaches nobody: the start URL comes from the set-up step alone.
  Result<Init> initialise(shell::Application& app) override;

  // For the rest of the process's life; a later call replaces the handler.
  void on_open_link(OpenLinkHandler handler) { handler_ = std::move(handler); }

  // When `args` (program path first) hold exactly one link of a declared scheme,
  // delivers it to the handler at once, on the calling thread.
  void examine(shell::Application& app, std::span<const std::string> args) const;

private:
  std::vector<std::string> schemes_;
  OpenLinkHandler handler_;
};

} // namespace corvane::desktop

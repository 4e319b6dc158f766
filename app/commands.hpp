// The one page-command handler: every call is admitted by the permission set (its
// caller, its grant, a scoped operation's target), then runs from one table of the
// client's own commands, the window shell's operations and the facilities' commands.
#pragma once

#include <memory>
#include <optional>

#include "bridge/admission.hpp"
#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "url/url.hpp"

namespace corvane::app {

class CommandDispatcher {
public:
  explicit CommandDispatcher(url::Url production_origin);

  // Compiles the permission set for what the built application offers.
  Result<void> attach(const shell::Application& app);

  shell::CommandResult handle(const shell::CommandCall& call) const;

private:
  url::Url production_origin_;
  std::vector<shell::PageCommand> commands_; // sorted by name
  std::optional<shell::Application> app_;
  std::optional<bridge::Gate> gate_;
};

} // namespace corvane::app

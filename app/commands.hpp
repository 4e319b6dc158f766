// The one page-command handler: admission by the permission set, then the client's
// own commands, the window shell's operations and the facilities' commands.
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
  shell::CommandResult run(const shell::CommandCall& call, shell::Window* window) const;

  url::Url production_origin_;
  std::optional<shell::Application> app_;
  std::optional<bridge::Gate> gate_;
};

// The window shell's own operations that pages may use: read-only window queries,
// toggle-maximise and the application's name, version and identifier.
std::vector<std::string_view> shell_command_names();
std::optional<shell::CommandResult> run_shell_command(std::string_view name, shell::Window* window);

} // namespace corvane::app

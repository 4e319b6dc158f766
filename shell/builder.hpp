// Installs facilities, the page-command handler and the set-up step, then builds
// and runs the application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "shell/result.hpp"
#include "shell/runtime.hpp"

namespace corvane::shell {

using SetupStep = std::function<void(Application&)>;

class Built;

class Builder {
public:
  // The backend is created by `factory` only once every facility before it has been
  // initialised without it, so a second launch that ends in the first facility never
  // loads the platform libraries.
  Builder(RuntimeFactory factory, std::vector<std::string> args);

  Builder& install(std::unique_ptr<Facility> facility);
  Builder& set_command_handler(CommandHandler handler);
  Builder& set_setup(SetupStep setup);

  Result<Built> build();

  // In the order of installation, which is the order of initialisation.
  std::vector<std::string_view> facility_names() const;

private:
  RuntimeFactory factory_;
  std::vector<std::string> args_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  CommandHandler handler_;
  SetupStep setup_;
};

class Built {
public:
  Built() = default;
  Built(Built&&) = default;
  Built& operator=(Built&&) = default;
  // Windows and trays hold callbacks that hold the application: letting go of them
  // and of the backend here is what lets the application be freed.
  ~Built();

  // A facility asked to end the process during the build (a second launch); the
  // process then ends with status 0.
  bool ended() const { return !app_.has_value(); }

  Application& app() { return *app_; }
  // Runs the event loop; the set-up step runs first. Returns the exit status after the
  // facilities' exit hooks have run.
  int run();

private:
  friend class Builder;
  std::optional<Application> app_;
  SetupStep setup_;
};

} // namespace corvane::shell

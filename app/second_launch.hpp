// The single-instance facility and the second-launch callback. A second launch
// hands its working directory and arguments to the first instance and ends while
// the application is built, before any other facility exists.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "shell/instance/instance.hpp"
#include "url/url.hpp"

namespace corvane::app {

using SecondLaunchCallback =
    std::function<void(shell::Application&, const std::vector<std::string>& args,
                       const std::string& working_directory)>;

// Hands the arguments to the deep-link handling; the working directory is not used.
SecondLaunchCallback second_launch_callback(url::Url production_origin);

// One hand-over, on the event-loop thread: the activation token goes to the main
// window first, so that the callback's show or route may raise it.
void handle_handover(shell::Application& app, const shell::instance::Handover& handover,
                     const SecondLaunchCallback& callback);

// Where the client is unique: in the user's session, as the client runs, or within
// this process alone, so that tests building a client never meet one another or a
// client the developer runs.
enum class InstanceScope { session, process };

class SingleInstanceFacility : public shell::Facility {
public:
  SingleInstanceFacility(std::string app_id, InstanceScope scope, SecondLaunchCallback callback)
      : app_id_(std::move(app_id)), scope_(scope), callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }
  // First instance: takes the lock and listens. Second launch: hands over and ends
  // with status 0; fails when the hand-over does not go through, or when this process
  // can neither take the lock nor reach a running client (a refused runtime folder).
  Result<Init> initialise(shell::Application& app) override;
  // Hand-overs are read once the first window exists, so that none is handled
  // before the set-up step has built the main window.
  void window_created(shell::Application& app, shell::Window& window) override;
  // No hand-over is handled after the exit notification. The lock stays until the
  // process ends, so that a launch meanwhile gives up instead of starting a second
  // client.
  void exit(shell::Application& app) override;

private:
  std::string app_id_;
  InstanceScope scope_;
  SecondLaunchCallback callback_;
  std::unique_ptr<shell::instance::Receiver> receiver_;
};

} // namespace corvane::app

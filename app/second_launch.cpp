#include "app/second_launch.hpp"

#include "app/hand_over.hpp"
#include "desktop/open_links.hpp"
#include "policy/navigation.hpp"
#include <cstdio>

namespace corvane::app {

namespace instance = shell::instance;

SecondLaunchCallback second_launch_callback(url::Url production_origin) {
  return [origin = std::move(production_origin)](
             shell::Application& app, const std::vector<std::string>& args, const std::string&) {
    desktop::handle_second_launch_arguments(app, args, origin);
  };
}

void handle_handover(shell::Application& app, const instance::Handover& handover,
                     const SecondLaunchCallback& callback) {
  if (!handover.activation_token.empty())
    if (auto window = app.get_window(kMainWindow))
      (void)window->set_activation_token(handover.activation_token);
  callback(app, handover.args, handover.working_directory);
}

Result<shell::Facility::Init> SingleInstanceFacility::initialise(shell::Application& app) {
  auto location = scope_ == InstanceScope::session ? instance::session_location(app_id_)
                                                   : instance::process_location(app_id_);
  if (!location) return without_lock(location.error());
  auto first = instance::hold_instance_lock(location->lock);
  if (!first) return without_lock(first.error());
  if (!first.value()) {
    hand_over(location->endpoint, app.args());
    return Init::end_process;
  }

  auto receiver = instance::Receiver::listen(location->endpoint);
  if (!receiver) return receiver.error();
  receiver_ = std::move(receiver.value());
  return Init::proceed;
}

shell::Facility::Init SingleInstanceFacility::without_lock(const Error& error) {
  // Without the lock this process cannot know whether a client runs already, and
  // starting one beside it would break the single instance; nor can it reach the
  // running one. It ends as a second launch that cannot hand over does, and says
  // why only on the standard error.
  std::fprintf(stderr, "Corvane desktop does not start: %s\n", error.message.c_str());
  return Init::end_process;
}

void SingleInstanceFacility::window_created(shell::Application& app, shell::Window&) {
  if (!receiver_) return;
  // The receiver's thread only reads; each hand-over is handled on the event-loop
  // thread, in the order of arrival, and acknowledged when it has been.
  receiver_->serve([app, callback = callback_](instance::Handover handover,
                                               std::shared_ptr<instance::Delivery> delivery) {
    app.post([app, callback, handover = std::move(handover), delivery]() mutable {
      handle_handover(app, handover, callback);
      delivery->acknowledge();
    });
  });
}

void SingleInstanceFacility::exit(shell::Application&) {
  receiver_.reset();
}

} // namespace corvane::app

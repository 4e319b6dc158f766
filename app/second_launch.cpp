#include "app/second_launch.hpp"

#include "app/hand_over.hpp"
#include "desktop/open_links.hpp"
#include "policy/navigation.hpp"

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

namespace {
// Tests' clients meet no one: the lock and the endpoint are this process's own.
Result<instance::Claim> claim_in(InstanceScope scope, std::string_view app_id) {
  if (scope == InstanceScope::session) return instance::claim_session(app_id);
  auto location = instance::process_location(app_id);
  if (!location) return location.error();
  auto first = instance::hold_instance_lock(location->lock);
  if (!first) return first.error();
  return instance::Claim{first.value(), location->endpoint};
}
} // namespace

Result<shell::Facility::Init> SingleInstanceFacility::initialise(shell::Application& app) {
  // Without the lock, and with no client answering, this process cannot know whether
  // a client runs: starting beside one would break the single instance.
  auto claim = claim_in(scope_, app_id_);
  if (!claim) return claim.error();
  if (!claim->first) {
    if (!hand_over(claim->endpoint, app.args())) return fail(kNotHandedOver);
    return Init::end_process;
  }

  auto receiver = instance::Receiver::listen(claim->endpoint);
  if (!receiver) return receiver.error();
  receiver_ = std::move(receiver.value());
  return Init::proceed;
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

// Desktop notifications through org.freedesktop.Notifications on the session bus,
// under the application's identity: its name, its icon and its desktop entry, by
// which the server finds how the user wants the application's notifications shown.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/gtk/session_bus.hpp"

namespace corvane::shell::gtk {

// Used on the event-loop thread, whose main context delivers the server's answers.
class Notifier {
public:
  // `app_id` names the desktop entry (without ".desktop") and the installed icon.
  Notifier(std::string_view app_name, std::string_view app_id, std::shared_ptr<SessionBus> session);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  struct Action {
    std::string key, label;
  };
  using OnAction = std::function<void(std::string_view key)>;

  // Sends Notify without waiting for the answer; the server assigns its own ids.
  // Whether the body may hold markup is the server's to say (GetCapabilities): its
  // answer holds until another process owns the server's name, or another bus comes,
  // and notifications asked for while the answer is awaited wait for it, in order.
  // `on_action` hears which of `actions` the user chose, at most once, while this
  // notifier lives and its bus stays.
  Result<void> notify(std::string_view title, std::string_view body,
                      std::vector<Action> actions = {}, OnAction on_action = {});

private:
  struct State;
  std::shared_ptr<State> state_;
};

} // namespace corvane::shell::gtk

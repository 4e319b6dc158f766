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

namespace corvane::shell::gtk {

// Used on the event-loop thread, whose main context delivers the server's answers.
class Notifier {
public:
  // `app_id` names the desktop entry (without ".desktop") and the installed icon.
  Notifier(std::string_view app_name, std::string_view app_id);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  struct Action {
    std::string key, label;
  };
  using OnAction = std::function<void(std::string_view key)>;

  // Sends Notify without waiting for the answer; the server assigns its own ids. The
  // first notification waits until the server has said whether it reads markup in
  // the body (GetCapabilities), and so do those asked for meanwhile, in order; the
  // answer holds from then on. `on_action` hears which of `actions` the user chose,
  // at most once, while this notifier lives.
  Result<void> notify(std::string_view title, std::string_view body,
                      std::vector<Action> actions = {}, OnAction on_action = {});

private:
  struct State;
  static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer state);

  std::shared_ptr<State> state_;
};

} // namespace corvane::shell::gtk

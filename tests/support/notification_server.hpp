// A notification server on the session bus that records what it is asked to show.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

// The notification server's interface, as the test servers export it.
inline constexpr const char* kNotificationsIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

struct ShownNotification {
  std::string app_name, app_icon, summary, body;
  std::vector<std::string> actions;
  std::string desktop_entry; // the hint, empty when it was not sent
};

class NotificationServer {
public:
  // Owns org.freedesktop.Notifications; ready() once the name is ours, and a failure
  // of the running test that names the holder when it is not. GetCapabilities
  // answers `capabilities` ("body-markup" among them, or not).
  explicit NotificationServer(std::vector<std::string> capabilities = {});
  ~NotificationServer();

  bool ready() const { return owned_; }
  const std::vector<ShownNotification>& shown() const { return shown_; }
  int capability_requests() const { return capability_requests_; }
  // As the user's choice of an action: ActionInvoked for the notification `id` (the
  // n-th shown is n).
  void invoke_action(std::uint32_t id, const char* key);

private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);

  guint owner_id_ = 0;
  guint registration_ = 0;
  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  bool refused_ = false;
  std::vector<std::string> capabilities_;
  int capability_requests_ = 0;
  std::vector<ShownNotification> shown_;
};

} // namespace corvane::test

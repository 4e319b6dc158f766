/*
 * Takes org.freedesktop.Notifications on a private bus connection and records the Notify calls it
 * receives, answering them at once, late or with an error. The constructor starts a thread that
 * runs the GLib loop and waits for the outcome of the name request; GDBus then delivers calls to
 * on_call on that thread. Tests read copies of the records from their own thread, so mutex_ guards
 * the lists and the answer count. The destructor quits the loop and joins the thread before it
 * releases either GLib object.
 */
#include "tests/e2e/faults/notification_peer.hpp"

#include <chrono>

#include "tests/support/bus_peer.hpp"
#include "tests/support/notification_server.hpp"

namespace corvane::test {

namespace {

// What a delayed answer needs when its timer fires. The timer source owns it; the mutex and count
// belong to the peer, whose destructor joins the timer's thread first.
struct LateAnswer {
  GDBusMethodInvocation* invocation;
  std::mutex* mutex;
  std::size_t* answered;
};
} // namespace

NotificationPeer::NotificationPeer(Mode mode) : mode_(mode) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return started_; });
  const bool owned = owned_;
  lock.unlock();
  if (!owned) report_name_not_taken("org.freedesktop.Notifications");
}

NotificationPeer::~NotificationPeer() {
  g_main_context_invoke(
      context_,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void NotificationPeer::run() {
  // GDBus dispatches method calls and name callbacks on the context that is the thread default at
  // registration, so this must come before both registrations.
  g_main_context_push_thread_default(context_);
  GDBusConnection* bus = private_session_bus();
  guint registration = 0, owner = 0;
  if (bus) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationsIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    registration =
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // The flags let this peer take the name from an owner that permits it, and let a later one
    // take it in turn.
    owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications",
        static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_REPLACE |
                                        G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT),
        [](GDBusConnection*, const char*, gpointer self) {
          auto* peer = static_cast<NotificationPeer*>(self);
          std::lock_guard lock(peer->mutex_);
          peer->owned_ = peer->started_ = true;
          peer->changed_.notify_all();
        },
        [](GDBusConnection*, const char*, gpointer self) {
          auto* peer = static_cast<NotificationPeer*>(self);
          std::lock_guard lock(peer->mutex_);
          // Also reached when the name cannot be had: the constructor wakes at once, with owned_
          // still false.
          peer->started_ = true;
          peer->changed_.notify_all();
        },
        this, nullptr);
  } else {
    std::lock_guard lock(mutex_);
    started_ = true;
    changed_.notify_all();
  }
  g_main_loop_run(loop_);
  if (owner) g_bus_unown_name(owner);
  if (registration) g_dbus_connection_unregister_object(bus, registration);
  if (bus) {
    // Late answers still pending go unanswered; the client's calls then fail.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  // Dispatches what is already due without blocking. Timers not yet due are destroyed with the
  // context, which frees their LateAnswer.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

void NotificationPeer::on_call(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* params,
                               GDBusMethodInvocation* invocation, gpointer self) {
  auto* peer = static_cast<NotificationPeer*>(self);
  // A null builder for "as" makes an empty array. These calls are not recorded, so outstanding()
  // counts Notify alone.
  if (g_strcmp0(method, "Notify") != 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
    return;
  }
  const char *summary, *body;
  // "&s" borrows from params, so the texts are copied below.
  g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body,
                nullptr, nullptr, nullptr);
  std::size_t id = 0;
  {
    std::lock_guard lock(peer->mutex_);
    peer->summaries_.emplace_back(summary);
    peer->bodies_.emplace_back(body);
    // The size after appending gives ids from 1; the notification specification rules out 0.
    id = peer->summaries_.size();
  }
  switch (peer->mode_) {
  case Mode::answer:
    break;
  case Mode::error:
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "the test server refuses notifications");
    {
      std::lock_guard lock(peer->mutex_);
      ++peer->answered_;
    }
    return;
  case Mode::slow: {
    // Each call gets its own timer and on_call returns at once, so 20 calls arriving together are
    // all answered after about 5 seconds, not 100.
    GSource* later = g_timeout_source_new(kSlowMs);
    g_source_set_callback(
        later,
        [](gpointer data) {
          auto* late = static_cast<LateAnswer*>(data);
          g_dbus_method_invocation_return_value(late->invocation, g_variant_new("(u)", 1u));
          std::lock_guard lock(*late->mutex);
          ++*late->answered;
          return G_SOURCE_REMOVE;
        },
        new LateAnswer{invocation, &peer->mutex_, &peer->answered_},
        [](gpointer data) { delete static_cast<LateAnswer*>(data); });
    g_source_attach(later, peer->context_);
    g_source_unref(later);
    return;
  }
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(id)));
  std::lock_guard lock(peer->mutex_);
  ++peer->answered_;
}

std::vector<std::string> NotificationPeer::summaries() const {
  std::lock_guard lock(mutex_);
  return summaries_;
}

std::vector<std::string> NotificationPeer::bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

// A call is recorded before it is counted as answered, so the subtraction cannot wrap: 20 received
// and none answered gives 20.
std::size_t NotificationPeer::outstanding() const {
  std::lock_guard lock(mutex_);
  return summaries_.size() - answered_;
}

} // namespace corvane::test

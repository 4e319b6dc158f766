/*
 * Plays the desktop's StatusNotifierWatcher on a private bus connection and makes D-Bus calls as a
 * tray host would. Items that register arrive in on_call, which records them; the waiting methods
 * turn the main context until the record or a reply satisfies them. The free functions open a
 * connection for each call, while sync_with_item uses the watcher's own. Both go through call_on,
 * which makes an asynchronous call look synchronous without stopping this thread from answering
 * others.
 */
#include "tests/support/sni_watcher.hpp"

#include "tests/support/bus_peer.hpp"
#include "tests/support/e2e.hpp"

#include <memory>
#include <utility>

namespace corvane::test {

namespace {
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

struct PendingCall {
  bool done = false;
  GVariant* reply = nullptr;
  // Frees a reply that nobody took, such as one that comes after call_on has given up.
  ~PendingCall() {
    if (reply) g_variant_unref(reply);
  }
};

// The call's state outlives a caller that gave up waiting: the callback owns a share.
GVariant* call_on(GDBusConnection* bus, const std::string& name, const char* path,
                  const char* interface, const char* method, GVariant* params,
                  int timeout_ms = 10000) {
  auto call = std::make_shared<PendingCall>();
  g_dbus_connection_call(
      bus, name.c_str(), path, interface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE,
      timeout_ms, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated share passed as user data, so it is released when the
        // callback ends.
        std::unique_ptr<std::shared_ptr<PendingCall>> pending(
            static_cast<std::shared_ptr<PendingCall>*>(data));
        (*pending)->reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        (*pending)->done = true;
      },
      new std::shared_ptr<PendingCall>(call));
  // Waits one second longer than the call's own timeout, so that a timeout normally comes in
  // through the callback as an error, with the state already settled.
  if (!pump_until([&] { return call->done; }, timeout_ms + 1000)) return nullptr;
  // Taking the pointer out leaves null behind, so ~PendingCall does not unref a reply the caller
  // now owns.
  return std::exchange(call->reply, nullptr);
}
} // namespace

SniWatcher::SniWatcher(bool host) : host_(host) {
  bus_ = private_session_bus();
  if (!bus_) return;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // There is no setter because every property in the introspection data is read-only.
  static const GDBusInterfaceVTable vtable{on_call, on_get_property, nullptr, {}};
  // The object is exported before the name is requested, so a client that sees the name appear
  // finds the object already there.
  registration_ = g_dbus_connection_register_object(
      bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go now.
  g_dbus_node_info_unref(info);
  owner_id_ = g_bus_own_name_on_connection(
      bus_, kWatcher,
      static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT |
                                      G_BUS_NAME_OWNER_FLAGS_REPLACE),
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<SniWatcher*>(self)->owned_ = true;
      },
      [](GDBusConnection*, const char*, gpointer self) {
        auto* watcher = static_cast<SniWatcher*>(self);
        // This callback serves two cases: a name never obtained counts as refused, while one
        // obtained and later taken by another owner only clears owned_, which turns ready() false.
        watcher->refused_ = !watcher->owned_;
        watcher->owned_ = false;
      },
      this, nullptr);
  pump_until([this] { return owned_ || refused_; }, 5000);
  if (!owned_) report_name_not_taken(kWatcher);
}

SniWatcher::~SniWatcher() {
  // The name and the object go before the connection they live on, and both were registered with
  // `this` as user data, so neither may outlast the watcher.
  if (owner_id_) g_bus_unown_name(owner_id_);
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
}

std::string SniWatcher::wait_for_item(const std::string& prefix, int timeout_ms) const {
  std::string found;
  pump_until(
      [&] {
        // registered_ grows in on_call while pump_until runs, so it is scanned again each time.
        // Items already registered count too, and of several matches the last one wins.
        for (const auto& name : registered_)
          if (name.rfind(prefix, 0) == 0) found = name;
        return !found.empty();
      },
      timeout_ms);
  return found;
}

void SniWatcher::set_host(bool host) {
  host_ = host;
  g_dbus_connection_emit_signal(
      bus_, nullptr, "/StatusNotifierWatcher", kWatcher,
      host ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr, nullptr);
}

bool SniWatcher::sync_with_item(const std::string& item) const {
  // The call must go out on bus_, since the order of messages holds only within one connection;
  // bus_call would open another. The property's value does not matter, only that a reply came, and
  // an error gives false.
  g_autoptr(GVariant) reply =
      call_on(bus_, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
              g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
  return reply != nullptr;
}

void SniWatcher::on_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                         const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                         gpointer self) {
  auto* watcher = static_cast<SniWatcher*>(self);
  const char* service = nullptr;
  // Both methods take a single string, so one format fits them. "&s" borrows the text from params,
  // which is why registered_ stores a copy.
  g_variant_get(params, "(&s)", &service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // An object path instead of a bus name means the item at that path of the sender.
    watcher->registered_.push_back(service[0] == '/' ? sender : service);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kWatcher,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service),
                                  nullptr);
  }
  // A null value stands for an empty reply. A host that registers also gets just this answer;
  // host_ changes only through set_host().
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* SniWatcher::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* name, GError**, gpointer self) {
  auto* watcher = static_cast<SniWatcher*>(self);
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(watcher->host_);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The only property left is RegisteredStatusNotifierItems. With no items the builder still
  // yields a valid empty array, because its type is given up front.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : watcher->registered_)
    g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

// A connection per call: GIO's shared one would end this process with its bus.
GVariant* bus_call(const std::string& name, const char* path, const char* interface,
                   const char* method, GVariant* params, int timeout_ms) {
  g_autoptr(GDBusConnection) bus = private_session_bus();
  if (!bus) {
    // A call would have consumed the floating params. Without one, sinking and dropping the
    // reference frees them, so callers can pass a fresh g_variant_new in either case.
    g_variant_unref(g_variant_ref_sink(params));
    return nullptr;
  }
  GVariant* reply = call_on(bus, name, path, interface, method, params, timeout_ms);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  return reply;
}

GVariant* bus_property(const std::string& name, const char* path, const char* interface,
                       const char* property) {
  g_autoptr(GVariant) reply = bus_call(name, path, "org.freedesktop.DBus.Properties", "Get",
                                       g_variant_new("(ss)", interface, property));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Get returns the property boxed in a variant. Unboxing gives a reference of its own, so the
  // value stays valid after the reply is released.
  g_variant_get(reply, "(v)", &value);
  return value;
}

bool choose_quit(const std::string& item) {
  g_autoptr(GVariant) layout =
      bus_call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!layout) return false;
  // The reply is (u(ia{sv}av)): child 0 is the layout's revision and child 1 the root node. In a
  // node, child 0 is the id, child 1 the properties and child 2 the children, each boxed in a
  // variant.
  g_autoptr(GVariant) root = g_variant_get_child_value(layout, 1);
  g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
    g_autoptr(GVariant) node = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(node, 0, "i", &id);
    g_autoptr(GVariant) props = g_variant_get_child_value(node, 1);
    const char* label = nullptr;
    // An entry without a label, such as a separator, fails the lookup and is passed over. Only the
    // root's direct children are searched, not submenus, and the text must match exactly.
    if (g_variant_lookup(props, "label", "&s", &label) && g_strcmp0(label, "Quit Corvane") == 0) {
      // The answer may be lost when the process ends right after sending it.
      GVariant* reply =
          bus_call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
      if (reply) g_variant_unref(reply);
      return true;
    }
  }
  return false;
}

} // namespace corvane::test

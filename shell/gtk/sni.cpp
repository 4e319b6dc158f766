#include "shell/gtk/sni.hpp"

#include "shell/gtk/kStatusNotifierItemXml.hpp"

#include <unistd.h>

#include <atomic>

namespace corvane::shell::gtk {

namespace {
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// IconPixmap rows are ARGB32 in network byte order: A, R, G, B per pixel.
GVariant* argb_pixmaps(const RgbaImage& image) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image.width > 0 && image.height > 0) {
    std::vector<guint8> argb(image.rgba.size());
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
      argb[i] = image.rgba[i + 3];
      argb[i + 1] = image.rgba[i];
      argb[i + 2] = image.rgba[i + 1];
      argb[i + 3] = image.rgba[i + 2];
    }
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// The tooltip's title is the text; no icon of its own and no description.
GVariant* tooltip_value(const std::string& text) {
  return g_variant_new("(s@a(iiay)ss)", "",
                       g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), text.c_str(), "");
}

// Unique per process and per icon, as hosts expect of item names.
std::string next_bus_name() {
  static std::atomic<int> counter{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

SniTray::SniTray(const TrayOptions& options, std::string_view title,
                 std::shared_ptr<SessionBus> session)
    : options_(options), title_(title), bus_name_(next_bus_name()),
      menu_(options.menu, options.on_menu), popup_(options.menu, options.on_menu),
      session_(std::move(session)) {}

Result<std::shared_ptr<TrayIcon>> SniTray::create(const TrayOptions& options,
                                                  std::string_view title,
                                                  std::shared_ptr<SessionBus> session) {
  GDBusConnection* bus = session->connection();
  if (!bus) return fail("no session bus for the tray");
  std::shared_ptr<SniTray> tray(new SniTray(options, title, session));
  if (auto attached = tray->attach(bus); !attached) return attached.error();
  // A new bus gets the item again; nobody waits for the outcome.
  tray->session_watch_ = session->watch([self = tray.get()](GDBusConnection* bus) {
    self->detach();
    if (bus) (void)self->attach(bus);
  });
  return std::shared_ptr<TrayIcon>(std::move(tray));
}

SniTray::~SniTray() {
  session_->unwatch(session_watch_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  detach();
}

Result<void> SniTray::attach(GDBusConnection* bus) {
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  auto registration = export_interface(bus, kItemPath, kInterface, this);
  if (!registration)
    return fail("the tray icon cannot be exported: " + registration.error().message);
  registration_ = *registration;
  if (auto r = menu_.export_on(bus, kMenuPath); !r) return r.error();

  // Registering needs both our name and a watcher; whichever comes second registers,
  // and every new watcher owner gets the item again.
  owner_id_ =
      g_bus_own_name_on_connection(bus, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   on_name_acquired, nullptr, this, nullptr);
  // Subscribed before the watcher is asked, so that no change falls in between.
  host_signals_ =
      g_dbus_connection_signal_subscribe(bus, kWatcher, kWatcher, nullptr, kWatcherPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_host_signal, this, nullptr);
  watch_id_ =
      g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, this, nullptr);
  return success();
}

void SniTray::detach() {
  if (!bus_) return;
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (host_signals_) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
  if (owner_id_) g_bus_unown_name(owner_id_);
  menu_.unexport();
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  g_object_unref(bus_);
  bus_ = nullptr;
  watch_id_ = host_signals_ = owner_id_ = registration_ = 0;
  name_acquired_ = watcher_present_ = registered_ = host_registered_ = false;
}

// Without a bus the new tooltip waits: the next host reads it when the item registers.
Result<void> SniTray::set_tooltip(std::string_view tooltip) {
  options_.tooltip = tooltip;
  if (!bus_) return success();
  g_autoptr(GError) error = nullptr;
  if (!g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, "NewToolTip",
                                     nullptr, &error))
    return fail(std::string("the tooltip change cannot be announced: ") + error->message);
  return success();
}

void SniTray::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  tray->name_acquired_ = true;
  if (tray->watcher_present_) tray->register_with_watcher();
}

void SniTray::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  tray->watcher_present_ = true;
  tray->read_host_registered();
  if (tray->name_acquired_) tray->register_with_watcher();
}

void SniTray::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  tray->watcher_present_ = tray->registered_ = tray->host_registered_ = false;
}

// A host that registers shows the item at once. One that leaves may leave others:
// until the watcher says so, the item counts as unseen, which at worst minimises the
// window where hiding it would have been enough.
void SniTray::on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                             const char* signal, GVariant*, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
    tray->host_registered_ = true;
  } else if (g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) {
    tray->host_registered_ = false;
    tray->read_host_registered();
  }
}

// The watcher answers before it sends any later signal, so an answer is never older
// than a signal that came before it.
void SniTray::read_host_registered() {
  g_dbus_connection_call(bus_, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         on_host_registered, this);
}

// A watcher that cannot say counts as one without a host.
void SniTray::on_host_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return; // the tray is gone
  auto* tray = static_cast<SniTray*>(self);
  if (G_DBUS_CONNECTION(bus) != tray->bus_) return; // an answer from a bus that went away
  g_autoptr(GVariant) value = nullptr;
  if (reply) g_variant_get(reply, "(v)", &value);
  tray->host_registered_ =
      value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

// A refusal leaves the item unseen until the next watcher; nothing else to do.
void SniTray::register_with_watcher() {
  g_dbus_connection_call(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         -1, cancellable_, on_registered, this);
}

void SniTray::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return; // the tray is gone
  auto* tray = static_cast<SniTray*>(self);
  if (G_DBUS_CONNECTION(bus) != tray->bus_) return;
  tray->registered_ = reply != nullptr;
}

// Hosts report whole clicks; each becomes the release of its button.
void SniTray::pointer(PointerButton button, int x, int y) {
  if (options_.on_event)
    options_.on_event({TrayEvent::Kind::release, button, PhysicalPosition{x, y}});
  if (button == PointerButton::right ||
      (button == PointerButton::left && options_.show_menu_on_left_click))
    popup_.show_at(x, y);
}

const DbusInterface<SniTray> SniTray::kInterface = [] {
  static constexpr DbusInterface<SniTray>::Method methods[] = {
      {"ProvideXdgActivationToken", &SniTray::provide_xdg_activation_token},
      {"Activate", &SniTray::activate},
      {"ContextMenu", &SniTray::context_menu},
      {"SecondaryActivate", &SniTray::secondary_activate},
  };
  static constexpr DbusInterface<SniTray>::Property properties[] = {
      {"Category", &SniTray::category},  {"Id", &SniTray::item_id},
      {"Title", &SniTray::title},        {"Status", &SniTray::status},
      {"IconName", &SniTray::icon_name}, {"IconPixmap", &SniTray::icon_pixmap},
      {"ToolTip", &SniTray::tool_tip},   {"ItemIsMenu", &SniTray::item_is_menu},
      {"Menu", &SniTray::menu},
  };
  return DbusInterface<SniTray>{kStatusNotifierItemXml, methods, properties};
}();

// Hosts report whole clicks with where they happened. Answer first: a handler may end
// the process.
void SniTray::click(PointerButton button, GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 x = 0, y = 0;
  g_variant_get(params, "(ii)", &x, &y);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  pointer(button, x, y);
}

// Hosts on Wayland hand over a token before the click it belongs to.
void SniTray::provide_xdg_activation_token(GVariant* params, GDBusMethodInvocation* invocation) {
  const char* token = nullptr;
  g_variant_get(params, "(&s)", &token);
  const std::string kept = token;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (options_.on_activation_token && !kept.empty()) options_.on_activation_token(kept);
}

void SniTray::activate(GVariant* params, GDBusMethodInvocation* invocation) {
  click(PointerButton::left, params, invocation);
}
void SniTray::context_menu(GVariant* params, GDBusMethodInvocation* invocation) {
  click(PointerButton::right, params, invocation);
}
void SniTray::secondary_activate(GVariant* params, GDBusMethodInvocation* invocation) {
  click(PointerButton::middle, params, invocation);
}

GVariant* SniTray::category() const {
  return g_variant_new_string("ApplicationStatus");
}
GVariant* SniTray::item_id() const {
  return g_variant_new_string(options_.id.c_str());
}
GVariant* SniTray::title() const {
  return g_variant_new_string(title_.c_str());
}
GVariant* SniTray::status() const {
  return g_variant_new_string("Active");
}
GVariant* SniTray::icon_name() const {
  return g_variant_new_string(""); // the pixmap is the icon
}
GVariant* SniTray::icon_pixmap() const {
  return argb_pixmaps(options_.icon);
}
GVariant* SniTray::tool_tip() const {
  return tooltip_value(options_.tooltip);
}
GVariant* SniTray::item_is_menu() const {
  return g_variant_new_boolean(FALSE);
}
GVariant* SniTray::menu() const {
  return g_variant_new_object_path(kMenuPath);
}

} // namespace corvane::shell::gtk

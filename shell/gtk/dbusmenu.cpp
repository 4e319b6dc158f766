#include "shell/gtk/dbusmenu.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr guint32 kRevision = 1; // the menu never changes after creation

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// dbusmenu reads a single underscore as a mnemonic mark; labels are shown as written.
std::string escape_mnemonics(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

bool wanted(const char* const* names, const char* name) {
  return !names || !*names || g_strv_contains(names, name);
}

void add(GVariantBuilder* b, const char* const* names, const char* name, GVariant* value) {
  if (wanted(names, name))
    g_variant_builder_add(b, "{sv}", name, value);
  else
    g_variant_unref(g_variant_ref_sink(value));
}

GError* unknown_id(int id) {
  return g_error_new(G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}
} // namespace

DbusMenu::DbusMenu(std::vector<MenuEntry> entries, std::function<void(std::string_view)> on_click)
    : entries_(std::move(entries)), on_click_(std::move(on_click)) {}

DbusMenu::~DbusMenu() {
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) g_object_unref(bus_);
}

Result<void> DbusMenu::export_on(GDBusConnection* bus, const char* path) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_get_property, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(bus, path, info->interfaces[0], &vtable, this,
                                                    nullptr, &error);
  g_dbus_node_info_unref(info);
  if (!registration_) {
    std::string message = error->message;
    g_error_free(error);
    return fail("the tray menu cannot be exported: " + message);
  }
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  return success();
}

GVariant* DbusMenu::properties(int id, const char* const* names) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    add(&b, names, "children-display", g_variant_new_string("submenu"));
  } else if (const MenuEntry& entry = entries_[id - 1]; entry.kind == MenuEntry::Kind::separator) {
    add(&b, names, "type", g_variant_new_string("separator"));
  } else {
    add(&b, names, "label", g_variant_new_string(escape_mnemonics(entry.label).c_str()));
    add(&b, names, "enabled", g_variant_new_boolean(TRUE));
    add(&b, names, "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&b);
}

// A depth of -1 asks for every level, 0 for the node alone.
GVariant* DbusMenu::layout(int id, int depth, const char* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0)
    for (std::size_t i = 1; i <= entries_.size(); ++i)
      g_variant_builder_add(&children, "v",
                            layout(static_cast<int>(i), depth > 0 ? depth - 1 : -1, names));
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

bool DbusMenu::event(int id, const char* event_id) {
  if (!known(id)) return false;
  // Hosts also report "hovered", "opened" and "closed"; only a click chooses.
  if (id > 0 && g_strcmp0(event_id, "clicked") == 0) {
    const MenuEntry& entry = entries_[id - 1];
    if (entry.kind == MenuEntry::Kind::item && on_click_) on_click_(entry.id);
  }
  return true;
}

void DbusMenu::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  auto* menu = static_cast<DbusMenu*>(self);
  if (g_strcmp0(method, "GetLayout") == 0) {
    gint32 parent, depth;
    g_autofree const char** names = nullptr;
    g_variant_get(params, "(ii^a&s)", &parent, &depth, &names);
    if (!menu->known(parent))
      return g_dbus_method_invocation_take_error(invocation, unknown_id(parent));
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", kRevision, menu->layout(parent, depth, names)));
  } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
    g_autoptr(GVariantIter) ids = nullptr;
    g_autofree const char** names = nullptr;
    g_variant_get(params, "(ai^a&s)", &ids, &names);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id;
    while (g_variant_iter_next(ids, "i", &id))
      if (menu->known(id)) g_variant_builder_add(&b, "(i@a{sv})", id, menu->properties(id, names));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
  } else if (g_strcmp0(method, "GetProperty") == 0) {
    gint32 id;
    const char* name;
    g_variant_get(params, "(i&s)", &id, &name);
    if (!menu->known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
    const char* only[] = {name, nullptr};
    g_autoptr(GVariant) props = g_variant_ref_sink(menu->properties(id, only));
    g_autoptr(GVariant) value = g_variant_lookup_value(props, name, nullptr);
    if (!value)
      return g_dbus_method_invocation_return_error(
          invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (g_strcmp0(method, "Event") == 0) {
    gint32 id;
    const char* event_id;
    g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
    // Answer first: the choice may end the process.
    if (!menu->known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    menu->event(id, event_id);
  } else if (g_strcmp0(method, "EventGroup") == 0) {
    g_autoptr(GVariantIter) events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    std::vector<std::pair<gint32, std::string>> chosen;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id;
    const char* event_id;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (menu->known(id))
        chosen.emplace_back(id, event_id);
      else
        g_variant_builder_add(&errors, "i", id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [chosen_id, chosen_event] : chosen)
      menu->event(chosen_id, chosen_event.c_str());
  } else if (g_strcmp0(method, "AboutToShow") == 0) {
    gint32 id;
    g_variant_get(params, "(i)", &id);
    if (!menu->known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
    g_autoptr(GVariantIter) ids = nullptr;
    g_variant_get(params, "(ai)", &ids);
    GVariantBuilder none, errors;
    g_variant_builder_init(&none, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id;
    while (g_variant_iter_next(ids, "i", &id))
      if (!menu->known(id)) g_variant_builder_add(&errors, "i", id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &none, &errors));
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* name, GError** error, gpointer) {
  if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
  if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
  if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

} // namespace corvane::shell::gtk

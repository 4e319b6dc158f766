/*
 * Answers a menu host's queries from a flat list of entries and passes clicks on to a callback.
 * The interface table routes each bus method to a handler, which unpacks the parameters, checks
 * ids with known and replies; layout and properties build the larger replies, and choose runs the
 * callback. The entries are set only in the constructor, so replies can carry a fixed revision. An
 * id must pass known before it reaches properties, layout or choose, because the entries are then
 * indexed without a check of the upper bound.
 */
#include "shell/gtk/dbusmenu.hpp"

#include "shell/gtk/kDbusMenuXml.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr guint32 kRevision = 1; // the menu never changes after creation

// dbusmenu reads a single underscore as a mnemonic mark; labels are shown as written.
std::string escape_mnemonics(std::string_view label) {
  std::string out;
  for (char c : label) {
    // The label "save_as" becomes "save__as", which a host draws with one underscore.
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// A missing or empty name list asks for every property.
bool wanted(const char* const* names, const char* name) {
  return !names || !*names || g_strv_contains(names, name);
}

// Takes over a floating value either way: the builder consumes it, or it is sunk and released
// here, since merely dropping it would leak.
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
  unexport();
}

// Unregistering needs the connection, so the reference to it is dropped last. Clearing both fields
// makes a second call, such as the destructor's after an explicit one, do nothing.
void DbusMenu::unexport() {
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) g_object_unref(bus_);
  registration_ = 0;
  bus_ = nullptr;
}

const DbusInterface<DbusMenu> DbusMenu::kInterface = [] {
  // The spans in the returned table only point at these arrays, so they are static to outlive the
  // lambda.
  static constexpr DbusInterface<DbusMenu>::Method methods[] = {
      {"GetLayout", &DbusMenu::get_layout},
      {"GetGroupProperties", &DbusMenu::get_group_properties},
      {"GetProperty", &DbusMenu::get_property},
      {"Event", &DbusMenu::event_method},
      {"EventGroup", &DbusMenu::event_group},
      {"AboutToShow", &DbusMenu::about_to_show},
      {"AboutToShowGroup", &DbusMenu::about_to_show_group},
  };
  static constexpr DbusInterface<DbusMenu>::Property properties[] = {
      {"Version", &DbusMenu::version},
      {"TextDirection", &DbusMenu::text_direction},
      {"Status", &DbusMenu::status},
      {"IconThemePath", &DbusMenu::icon_theme_path},
  };
  return DbusInterface<DbusMenu>{kDbusMenuXml, methods, properties};
}();

Result<void> DbusMenu::export_on(GDBusConnection* bus, const char* path) {
  auto id = export_interface(bus, path, kInterface, this);
  if (!id) return fail("the tray menu cannot be exported: " + id.error().message);
  // An earlier export has to be taken down with unexport first, or its registration id and bus
  // reference would be lost here.
  registration_ = *id;
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  return success();
}

GVariant* DbusMenu::properties(int id, const char* const* names) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  // The root has no entry, and id - 1 would index before the first one, so it is handled ahead of
  // the lookup.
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
  // Only the root has children. A depth of 1 becomes 0 for them, while a negative depth is passed
  // on as -1 and so never runs out.
  if (id == 0 && depth != 0)
    for (std::size_t i = 1; i <= entries_.size(); ++i)
      g_variant_builder_add(&children, "v",
                            layout(static_cast<int>(i), depth > 0 ? depth - 1 : -1, names));
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

void DbusMenu::choose(int id, const char* event_id) {
  // Hosts also report "hovered", "opened" and "closed"; only a click chooses.
  if (id > 0 && g_strcmp0(event_id, "clicked") == 0) {
    const MenuEntry& entry = entries_[id - 1];
    if (entry.kind == MenuEntry::Kind::item && on_click_) on_click_(entry.id);
  }
}

void DbusMenu::get_layout(GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 parent, depth;
  g_autofree const char** names = nullptr;
  // The array is newly allocated but its strings still belong to params, so only the array is
  // freed.
  g_variant_get(params, "(ii^a&s)", &parent, &depth, &names);
  if (!known(parent)) return g_dbus_method_invocation_take_error(invocation, unknown_id(parent));
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(u@(ia{sv}av))", kRevision, layout(parent, depth, names)));
}

void DbusMenu::get_group_properties(GVariant* params, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariantIter) ids = nullptr;
  g_autofree const char** names = nullptr;
  g_variant_get(params, "(ai^a&s)", &ids, &names);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
  gint32 id;
  // Unknown ids are left out of the reply rather than failing the whole call.
  while (g_variant_iter_next(ids, "i", &id))
    if (known(id)) g_variant_builder_add(&b, "(i@a{sv})", id, properties(id, names));
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
}

void DbusMenu::get_property(GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 id;
  const char* name;
  g_variant_get(params, "(i&s)", &id, &name);
  if (!known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
  // With "label" on an ordinary item the dictionary holds just that pair; a name the item does not
  // have leaves it empty and the lookup null.
  const char* only[] = {name, nullptr};
  g_autoptr(GVariant) props = g_variant_ref_sink(properties(id, only));
  g_autoptr(GVariant) value = g_variant_lookup_value(props, name, nullptr);
  if (!value)
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                 G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void DbusMenu::event_method(GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 id;
  const char* event_id;
  g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
  if (!known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
  // Answer first: the choice may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  choose(id, event_id);
}

void DbusMenu::event_group(GVariant* params, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariantIter) events = nullptr;
  g_variant_get(params, "(a(isvu))", &events);
  // Events for known ids are copied out and run after the reply, in the order received. With three
  // entries, events for ids 2 and 9 put 9 among the errors and run only 2.
  std::vector<std::pair<gint32, std::string>> chosen;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id;
  const char* event_id;
  while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
    if (known(id))
      chosen.emplace_back(id, event_id);
    else
      g_variant_builder_add(&errors, "i", id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  for (const auto& [chosen_id, chosen_event] : chosen)
    choose(chosen_id, chosen_event.c_str());
}

void DbusMenu::about_to_show(GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 id;
  g_variant_get(params, "(i)", &id);
  if (!known(id)) return g_dbus_method_invocation_take_error(invocation, unknown_id(id));
  // FALSE tells the host that the layout it has is still current.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void DbusMenu::about_to_show_group(GVariant* params, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariantIter) ids = nullptr;
  g_variant_get(params, "(ai)", &ids);
  GVariantBuilder none, errors;
  g_variant_builder_init(&none, G_VARIANT_TYPE("ai"));
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id;
  // No item needs an update, so the first list stays empty and only unknown ids are reported, in
  // the second.
  while (g_variant_iter_next(ids, "i", &id))
    if (!known(id)) g_variant_builder_add(&errors, "i", id);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &none, &errors));
}

GVariant* DbusMenu::version() const {
  return g_variant_new_uint32(3);
}
GVariant* DbusMenu::text_direction() const {
  return g_variant_new_string("ltr");
}
GVariant* DbusMenu::status() const {
  return g_variant_new_string("normal");
}
GVariant* DbusMenu::icon_theme_path() const {
  // A length of 0 makes this an empty string array, and the null pointer is not read.
  return g_variant_new_strv(nullptr, 0);
}

} // namespace corvane::shell::gtk

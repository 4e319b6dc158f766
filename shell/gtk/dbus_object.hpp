// One D-Bus interface exported from tables: each method and each property is a row that
// names the member function handling it, so an object's bus code is one short function
// per method.
#pragma once

#include <gio/gio.h>

#include <span>
#include <string>

#include "shell/result.hpp"

namespace corvane::shell::gtk {

// Exports a C++ object on D-Bus by looking up each incoming call or property read in a table of
// member-function pointers. export_interface registers the object with GDBus and attaches a small
// binding of object and table; the two callbacks in detail get that binding back and dispatch
// through it. The binding holds bare pointers, so both the object and the table have to outlive
// the registration.
template <class Self> struct DbusInterface {
  struct Method {
    const char* name;
    // Has to answer the invocation on every path, since call_method sends nothing itself once a
    // row matches.
    void (Self::*handle)(GVariant* params, GDBusMethodInvocation* invocation);
  };
  struct Property {
    const char* name;
    GVariant* (Self::*get)() const;
  };
  const char* introspection; // the interface's XML
  std::span<const Method> methods;
  std::span<const Property> properties;
};

namespace detail {
template <class Self> struct Binding {
  Self* self;
  const DbusInterface<Self>* interface;
};

template <class Self>
void call_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* binding = static_cast<Binding<Self>*>(data);
  for (const auto& row : binding->interface->methods)
    if (g_str_equal(row.name, method)) return (binding->self->*row.handle)(params, invocation);
  // GDBus itself turns away methods the XML does not declare, so this answers for one that is
  // declared there but has no row.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "no method %s", method);
}

template <class Self>
GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                       GError** error, gpointer data) {
  auto* binding = static_cast<Binding<Self>*>(data);
  for (const auto& row : binding->interface->properties)
    if (g_str_equal(row.name, name)) return (binding->self->*row.get)();
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}
} // namespace detail

// The registration id, to be passed to g_dbus_connection_unregister_object.
template <class Self>
Result<guint> export_interface(GDBusConnection* bus, const char* path,
                               const DbusInterface<Self>& interface, Self* self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(interface.introspection, &error);
  if (!info) return fail(std::string("bad introspection data: ") + error->message);
  // With no setter here, properties can only be read over the bus.
  static const GDBusInterfaceVTable vtable{
      detail::call_method<Self>, detail::get_property<Self>, nullptr, {}};
  auto* binding = new detail::Binding<Self>{self, &interface};
  // Only the first interface in the XML is registered. GDBus deletes the binding through the
  // callback once the object is unregistered.
  const guint id = g_dbus_connection_register_object(
      bus, path, info->interfaces[0], &vtable, binding,
      [](gpointer data) { delete static_cast<detail::Binding<Self>*>(data); }, &error);
  if (!id) return fail(error->message);
  return id;
}

} // namespace corvane::shell::gtk

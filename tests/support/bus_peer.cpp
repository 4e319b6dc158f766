/*
 * Opens separate connections to the session bus and uses one to find out which process holds a bus
 * name. The lookup goes in two steps, from the well-known name to its owner's unique name, then
 * from that to a process id, whose command line is read from /proc. The result ends up in the
 * failure message of a test peer that could not get its name.
 */
#include "tests/support/bus_peer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace corvane::test {

GDBusConnection* private_session_bus() {
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  // The message-bus flag makes GDBus send the Hello call, without which the bus assigns no unique
  // name and routes no messages.
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

namespace {
// One question to the bus itself, answered synchronously.
GVariant* ask_bus(GDBusConnection* bus, const char* method, const char* name,
                  const char* reply_type) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                     G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 5000,
                                     nullptr, nullptr);
}

std::string command_line(guint32 pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The kernel ends each argument with a NUL, so "a\0b\0" becomes "a b " here and "a b" after the
  // trim below.
  for (char& c : text)
    if (c == '\0') c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text.empty() ? "?" : text;
}
} // namespace

std::string name_holder(const char* name) {
  g_autoptr(GDBusConnection) bus = private_session_bus();
  if (!bus) return "no session bus";
  g_autoptr(GVariant) owner = ask_bus(bus, "GetNameOwner", name, "(s)");
  if (!owner) return "nobody";
  const char* unique = nullptr;
  // "&s" lends a pointer into `owner` instead of copying, so `owner` has to outlive the last use
  // of `unique`.
  g_variant_get(owner, "(&s)", &unique);
  std::string out = unique;
  g_autoptr(GVariant) pid = ask_bus(bus, "GetConnectionUnixProcessID", unique, "(u)");
  if (pid) {
    guint32 number = 0;
    g_variant_get(pid, "(u)", &number);
    out += " (pid " + std::to_string(number) + ": " + command_line(number) + ")";
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  return out;
}

void report_name_not_taken(const char* name) {
  ADD_FAILURE() << "The test's own " << name << " could not take the name: it is held by "
                << name_holder(name)
                << ", which does not give it up. A test bus must start none of the machine's "
                   "services: run the e2e tests on a bus made with tests/dbus/session.conf "
                   "(dbus-run-session --config-file=tests/dbus/session.conf, as `make test` "
                   "does).";
}

} // namespace corvane::test

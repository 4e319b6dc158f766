// What the tests' own D-Bus peers share: a connection of their own to the session
// bus, and a plain word when a name that a peer needs is held by another process.
#pragma once

#include <gio/gio.h>

#include <string>

namespace corvane::test {

// A message-bus connection of its own (not GIO's shared one), dispatched in the
// thread-default main context. It leaves the process alone when the bus goes away.
// nullptr without a bus.
GDBusConnection* private_session_bus();

// Who holds `name` on the session bus: its unique name, process id and command line.
std::string name_holder(const char* name);

// Fails the running test, saying who holds `name` instead of the test's peer.
void report_name_not_taken(const char* name);

} // namespace corvane::test

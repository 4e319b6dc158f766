// Loads the GTK backend on demand, so that a process that never needs a window (a
// second launch) never pays for linking GTK and WebKit.
#pragma once

#include "shell/gtk/options.hpp"
#include "shell/runtime.hpp"

namespace corvane::shell::gtk {

// The options' texts must outlive the factory.
RuntimeFactory runtime_factory(Options options);

} // namespace corvane::shell::gtk

// The X server's end, which is how a desktop session ends for the programs in it: the
// client quits as from its tray, with what it last knew of its windows.
#pragma once

#include <gdk/gdk.h>

namespace corvane::shell::gtk {

class GtkRuntime;

// GDK ends the process when the connection to the X server breaks. Instead, the
// connection is given up and `runtime` asked to end its loop; nothing on other
// displays.
void quit_when_display_lost(GdkDisplay* display, GtkRuntime& runtime);

// True once the X server has gone: windows answer from what they last heard of it.
bool display_lost();

} // namespace corvane::shell::gtk

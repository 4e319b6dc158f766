/*
 * Walks the root window's direct children and sends a close request to each viewable one whose
 * process id property matches. Each call opens its own display connection and closes it again, so
 * nothing is kept between calls. The result counts requests sent, not windows that have closed.
 */
#include "bench/x11_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace corvane::bench {

namespace {
bool owned_by(Display* display, Window window, Atom wm_pid, pid_t pid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, wm_pid, 0, 1, False, XA_CARDINAL, &type,
                                       &format, &count, &after, &data) == Success;
  // A missing property also reads as Success, with a count of 0, so the count and format are
  // checked too. Xlib returns format 32 items as unsigned long, even where that is 64 bits wide.
  const bool same = read && data && count == 1 && format == 32 &&
                    static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data) XFree(data);
  return same;
}
} // namespace

int request_close(pid_t pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  int asked = 0;
  // Without a window manager the top-level windows are the root's own children.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable || !owned_by(display, children[i], wm_pid, pid))
        continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      event.xclient.data.l[1] = CurrentTime;
      // With an empty event mask the server delivers the event to the client that created the
      // window.
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++asked;
    }
    XFree(children);
  }
  // Closing the display also flushes the requests still queued in Xlib.
  XCloseDisplay(display);
  return asked;
}

} // namespace corvane::bench

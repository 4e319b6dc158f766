// Asks a program's top-level windows to close, as a window manager does for the close
// button: a WM_DELETE_WINDOW message to each window whose _NET_WM_PID is the program.
#pragma once

#include <sys/types.h>

namespace corvane::bench {

// How many windows were asked; 0 when the program has none mapped yet.
int request_close(pid_t pid);

} // namespace corvane::bench

// RGBA images as GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/types.hpp"

namespace corvane::shell::gtk {

// A new pixbuf holding a copy of the pixels.
GdkPixbuf* pixbuf_of(const RgbaImage& image);

// Draws `badge` over the lower right quarter of `icon`, scaled to half its size.
void composite_badge(GdkPixbuf* icon, const GdkPixbuf* badge);

} // namespace corvane::shell::gtk

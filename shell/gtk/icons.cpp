/*
 * Copies tightly packed RGBA rows into a new GdkPixbuf and blends a scaled badge onto an icon in
 * place.
 */
#include "shell/gtk/icons.hpp"

#include <cstring>

namespace corvane::shell::gtk {

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Copied row by row because GdkPixbuf may pad rows, making the stride exceed w * 4.
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels + y * stride, image.rgba.data() + std::size_t(y) * w * 4,
                std::size_t(w) * 4);
  return pixbuf;
}

void composite_badge(GdkPixbuf* icon, const GdkPixbuf* badge) {
  const int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
  // Rounds down: a 33-pixel side gives a 16-pixel badge at offset 17, a 1-pixel side none.
  const int bw = w / 2, bh = h / 2;
  if (bw == 0 || bh == 0) return;
  const double sx = double(bw) / gdk_pixbuf_get_width(badge);
  const double sy = double(bh) / gdk_pixbuf_get_height(badge);
  gdk_pixbuf_composite(badge, icon, w - bw, h - bh, bw, bh, w - bw, h - bh, sx, sy,
                       GDK_INTERP_BILINEAR, 255);
}

} // namespace corvane::shell::gtk

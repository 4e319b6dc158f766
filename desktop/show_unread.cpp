#include "desktop/show_unread.hpp"

#include "desktop/unread.hpp"

namespace corvane::desktop {

void show_unread_count(const shell::Application& app, shell::Window& window, std::uint32_t count) {
  (void)window.set_title(unread_title(count));
  if (auto tray = app.tray_by_id(kTrayIconId)) (void)tray->set_tooltip(unread_tooltip(count));
  if (count == 0) {
    (void)window.set_overlay_icon(nullptr);
  } else {
    const corvane::RgbaImage badge = unread_badge(); // built afresh on every call
    (void)window.set_overlay_icon(&badge);
  }
}

} // namespace corvane::desktop

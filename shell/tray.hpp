// A tray icon in the notification area with its menu, found by its id.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/types.hpp"

namespace corvane::shell {

// A plain text item (enabled, no accelerator, no check mark, no icon) or a separator.
struct MenuEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;
  std::string label;

  static MenuEntry item(std::string id, std::string label) {
    return {Kind::item, std::move(id), std::move(label)};
  }
  static MenuEntry separator() { return {Kind::separator, {}, {}}; }
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

enum class PointerButton { left, right, middle };

// A pointer event on the icon. A click is a press followed by a release; systems that
// report clicks whole deliver the release.
struct TrayEvent {
  enum class Kind { press, release, double_click };
  Kind kind = Kind::release;
  PointerButton button = PointerButton::left;
  PhysicalPosition position; // on the screen, when the system reports it
};

struct TrayOptions {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  // The menu always opens on the release of the right button; this adds the left one.
  bool show_menu_on_left_click = true;
  // Both run on the event-loop thread, one call at a time.
  std::function<void(std::string_view item_id)> on_menu;
  std::function<void(const TrayEvent&)> on_event;
  // A token the system gave the icon just before a click or a menu choice, with
  // which the window that the click shows may come to the front (XDG activation).
  std::function<void(std::string_view token)> on_activation_token;
};

// Used on the event-loop thread only.
class TrayIcon {
public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_tooltip(std::string_view tooltip) = 0;
  // Whether the system shows the icon, so that the user can reach the window through
  // it. Without a notification area (no StatusNotifierItem host, say) it is not.
  virtual bool is_shown() const = 0;
};

} // namespace corvane::shell

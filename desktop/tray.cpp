#include "desktop/tray.hpp"

#include "assets/assets.hpp"
#include "desktop/show_unread.hpp"
#include "policy/navigation.hpp"

namespace corvane::desktop {

namespace {
// Resolved against the origin rather than checked by the path test: both texts are
// fixed here, and resolving an absolute path keeps the origin's scheme, host and port.
void route_to(const shell::Application& app, const url::Url& production_origin,
              std::string_view path) {
  if (auto target = url::Url::parse(path, &production_origin))
    policy::route_main_window(app, *target);
}
// The window that the click or choice shows may then come to the front, as it does
// for a second launch's token.
void on_activation_token(const shell::Application& app, std::string_view token) {
  if (auto window = app.get_window(kMainWindow)) (void)window->set_activation_token(token);
}
} // namespace

std::vector<shell::MenuEntry> tray_menu() {
  using shell::MenuEntry;
  return {MenuEntry::item("open", "Open Corvane"),
          MenuEntry::separator(),
          MenuEntry::item("inbox", "Inbox"),
          MenuEntry::item("chat", "Chat"),
          MenuEntry::separator(),
          MenuEntry::item("quit", "Quit Corvane")};
}

void on_tray_event(const shell::Application& app, const shell::TrayEvent& event) {
  if (event.kind == shell::TrayEvent::Kind::release && event.button == shell::PointerButton::left)
    policy::show_main_window(app);
}

void on_tray_menu(const shell::Application& app, const url::Url& production_origin,
                  const QuitFlag& quit, std::string_view item_id) {
  if (item_id == "open") {
    policy::show_main_window(app);
  } else if (item_id == "inbox") {
    route_to(app, production_origin, "/inbox");
  } else if (item_id == "chat") {
    route_to(app, production_origin, "/chat");
  } else if (item_id == "quit") {
    quit_client(app, quit);
  }
}

void quit_client(const shell::Application& app, const QuitFlag& quit) {
  // Set before the exit request, so that the main window's close goes through.
  quit->exchange(true, std::memory_order_seq_cst);
  app.request_exit(0);
}

bool tray_is_shown(const shell::Application& app) {
  auto tray = app.tray_by_id(kTrayIconId);
  return tray && tray->is_shown();
}

Result<void> create_tray(shell::Application& app, const url::Url& production_origin, QuitFlag quit,
                         std::span<const std::uint8_t> png) {
  auto image = assets::decode_png(png);
  if (!image) return fail("the tray image does not decode: " + image.error().message);
  shell::TrayOptions options{
      .id = std::string(kTrayIconId),
      .icon = std::move(image.value()),
      .tooltip = "Corvane",
      .menu = tray_menu(),
      .show_menu_on_left_click = false,
      .on_menu = [app, production_origin, quit = std::move(quit)](
                     std::string_view id) { on_tray_menu(app, production_origin, quit, id); },
      .on_event = [app](const shell::TrayEvent& event) { on_tray_event(app, event); },
      .on_activation_token = [app](std::string_view token) { on_activation_token(app, token); },
  };
  auto tray = app.create_tray(options);
  if (!tray) return tray.error();
  return success();
}

Result<void> create_tray(shell::Application& app, const url::Url& production_origin,
                         QuitFlag quit) {
  return create_tray(app, production_origin, std::move(quit), assets::tray_png());
}

} // namespace corvane::desktop

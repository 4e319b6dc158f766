// The tray icon, its menu and what its clicks do to the main window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "shell/application.hpp"
#include "shell/tray.hpp"
#include "url/url.hpp"

namespace corvane::desktop {

using QuitFlag = std::shared_ptr<std::atomic<bool>>;

// "Open Corvane", separator, "Inbox", "Chat", separator, "Quit Corvane".
std::vector<shell::MenuEntry> tray_menu();

// Only the release of the left button shows the main window; the press, the other
// buttons and double clicks do nothing (a double click's releases already showed it).
void on_tray_event(const shell::Application& app, const shell::TrayEvent& event);

// Ends the client: sets the quit flag, so that the main window's close goes through,
// then asks the event loop to end with status 0. The tray's Quit and Ctrl+Q.
void quit_client(const shell::Application& app, const QuitFlag& quit);

// Whether the user can bring the main window back through the tray icon.
bool tray_is_shown(const shell::Application& app);

// `open`, `inbox`, `chat` and `quit` by exact id; any other id does nothing.
void on_tray_menu(const shell::Application& app, const url::Url& production_origin,
                  const QuitFlag& quit, std::string_view item_id);

// Decodes `png` (the stored tray image unless a test passes another) and creates the
// icon, which the application keeps until the process ends.
Result<void> create_tray(shell::Application& app, const url::Url& production_origin, QuitFlag quit,
                         std::span<const std::uint8_t> png);
Result<void> create_tray(shell::Application& app, const url::Url& production_origin, QuitFlag quit);

} // namespace corvane::desktop

#include "bridge/permissions.hpp"

#include "bridge/decode.hpp"

namespace corvane::bridge {
namespace {

constexpr Grant kOwnCommands[] = {{kSetUnreadCount}, {kNotifyDesktop}};

constexpr Grant kApplication[] = {
    {"app:name"},           {"app:version"},         {"app:identifier"},
    {"app:installer_type"}, {"app:shell_version"},   {"app:supports_multiple_windows"},
    {"app:add_listener"},   {"app:remove_listener"},
};

constexpr Grant kEvents[] = {
    {"event:emit"}, {"event:emit_to"}, {"event:listen"}, {"event:unlisten"}};

constexpr Grant kImages[] = {
    {"image:from_rgba"}, {"image:from_bytes"}, {"image:from_path"}, {"image:rgba"}, {"image:size"},
};

constexpr Grant kMenus[] = {
    {"menu:create"},
    {"menu:create_default"},
    {"menu:append"},
    {"menu:prepend"},
    {"menu:insert"},
    {"menu:remove"},
    {"menu:remove_at"},
    {"menu:items"},
    {"menu:get"},
    {"menu:popup"},
    {"menu:text"},
    {"menu:set_text"},
    {"menu:is_enabled"},
    {"menu:set_enabled"},
    {"menu:is_checked"},
    {"menu:set_checked"},
    {"menu:accelerator"},
    {"menu:set_accelerator"},
    {"menu:icon"},
    {"menu:set_icon"},
    {"menu:set_as_app_menu"},
    {"menu:set_as_window_menu"},
    {"menu:set_as_macos_help_menu"},
    {"menu:set_as_macos_windows_menu"},
};

constexpr Grant kNotifications[] = {
    {"notification:show"},
    {"notification:batch"},
    {"notification:cancel"},
    {"notification:pending"},
    {"notification:active"},
    {"notification:remove_active"},
    {"notification:is_permission_granted"},
    {"notification:request_permission"},
    {"notification:permission_state"},
    {"notification:create_channel"},
    {"notification:delete_channel"},
    {"notification:list_channels"},
    {"notification:register_action_types"},
    {"notification:add_action_listener"},
    {"notification:remove_action_listener"},
};

constexpr std::string_view kOpenUrlScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr Grant kOpener[] = {
    {"opener:open_url", kOpenUrlScope},
    {"opener:reveal_in_file_manager"},
};

constexpr Grant kPaths[] = {
    {"path:resolve_directory"}, {"path:resolve"},     {"path:join"},
    {"path:normalize"},         {"path:is_absolute"}, {"path:basename"},
    {"path:dirname"},           {"path:extname"},     {"path:locate_auxiliary_program"},
};

constexpr Grant kResources[] = {{"resource:release"}};

constexpr Grant kTray[] = {
    {"tray:create"},
    {"tray:find_by_id"},
    {"tray:remove_by_id"},
    {"tray:set_icon"},
    {"tray:set_icon_as_template"},
    {"tray:set_menu"},
    {"tray:set_tooltip"},
    {"tray:set_title"},
    {"tray:set_visible"},
    {"tray:set_temp_dir_path"},
    {"tray:set_menu_on_left_click"},
    {"tray:open_menu"},
};

constexpr Grant kWebViews[] = {
    {"webview:list"}, {"webview:position"}, {"webview:size"}, {"webview:toggle_devtools"}};

constexpr Grant kWindowGeometry[] = {
    {"window_state:filename"}, {"window_state:restore"}, {"window_state:save"}};

// Read-only queries, and toggle-maximise as a double click on the title bar does.
// Nothing here moves, resizes, shows, hides, closes, minimises or retitles.
constexpr Grant kWindows[] = {
    {"window:list"},
    {"window:title"},
    {"window:theme"},
    {"window:scale_factor"},
    {"window:inner_position"},
    {"window:outer_position"},
    {"window:inner_size"},
    {"window:outer_size"},
    {"window:is_focused"},
    {"window:is_visible"},
    {"window:is_enabled"},
    {"window:is_minimized"},
    {"window:is_maximized"},
    {"window:is_fullscreen"},
    {"window:is_decorated"},
    {"window:is_resizable"},
    {"window:is_closable"},
    {"window:is_minimizable"},
    {"window:is_maximizable"},
    {"window:is_always_on_top"},
    {"window:monitors"},
    {"window:current_monitor"},
    {"window:primary_monitor"},
    {"window:monitor_from_point"},
    {"window:cursor_position"},
    {"window:activity_name"},
    {"window:scene_identifier"},
    {"window:toggle_maximize"},
};

constexpr GrantGroup kGroups[] = {
    {"The client's own commands", kOwnCommands},
    {"Application information", kApplication},
    {"Events", kEvents},
    {"Images", kImages},
    {"Menus", kMenus},
    {"Desktop notifications", kNotifications},
    {"Opening with the system", kOpener},
    {"Paths", kPaths},
    {"Resources", kResources},
    {"Tray", kTray},
    {"Web views", kWebViews},
    {"Window geometry", kWindowGeometry},
    {"Windows (read only, with one action)", kWindows},
};

} // namespace

std::span<const GrantGroup> grant_groups() {
  return kGroups;
}

} // namespace corvane::bridge

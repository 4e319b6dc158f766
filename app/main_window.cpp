#include "app/main_window.hpp"

#include "assets/assets.hpp"
#include "corvane/config.hpp"
#include "desktop/opener.hpp"
#include "desktop/tray.hpp"
#include "policy/navigation.hpp"
#include "policy/top_frame_filter.hpp"

namespace corvane::app {

namespace {
// While the quit flag is false a close only hides the window; the page is kept. With
// no tray icon on show (a desktop without a notification area) a hidden window could
// be brought back by nothing, so it is minimised instead, until an icon shows again.
void install_close_handler(const shell::Application& app,
                           const std::shared_ptr<shell::Window>& window, QuitFlag quit) {
  std::weak_ptr<shell::Window> weak = window;
  window->on_event([app, weak, quit = std::move(quit)](shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
    if (quit->load(std::memory_order_seq_cst)) return;
    event.prevent_close();
    auto w = weak.lock();
    if (!w) return;
    if (desktop::tray_is_shown(app))
      (void)w->hide();
    else
      (void)w->minimize();
  });
}

policy::OpenExternally open_externally(const shell::Application& app) {
  return [app](const url::Url& url) { desktop::open_externally(app, url); };
}

// Decoded after the first load has started, so that it costs the page nothing.
void set_application_icon(shell::Application& app, const std::shared_ptr<shell::Window>& window) {
  app.post([weak = std::weak_ptr<shell::Window>(window)] {
    std::vector<corvane::RgbaImage> icons;
    for (const auto& icon : assets::icon_pngs())
      if (auto image = assets::decode_png(icon.png)) icons.push_back(std::move(image.value()));
    if (auto w = weak.lock()) (void)w->set_icons(std::move(icons));
  });
}
} // namespace

Result<std::shared_ptr<shell::Window>> build_main_window(shell::Application& app,
                                                         const url::Url& start_url,
                                                         const url::Url& production_origin,
                                                         QuitFlag quit) {
  shell::WindowOptions options{
      .label = std::string(kMainWindow),
      .url = start_url,
      .title = std::string(config::kBuild.product_name),
      .inner_size = {1280, 860},
      .min_inner_size = {420, 600},
      .resizable = true,
      .on_navigation = policy::navigation_callback(app, production_origin, open_externally(app)),
      .on_new_window = policy::new_window_callback(app, production_origin, open_externally(app)),
      .top_frame_filters = policy::top_frame_url_filters(production_origin),
      .on_quit_key = [app, quit] { desktop::quit_client(app, quit); },
  };
  auto window = app.create_window(options);
  if (!window) return window.error();
  install_close_handler(app, window.value(), std::move(quit));
  set_application_icon(app, window.value());
  return window;
}

} // namespace corvane::app

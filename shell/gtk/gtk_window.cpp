#include "shell/gtk/gtk_window.hpp"

#include "shell/gtk/acceleration.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gtk_runtime.hpp"
#include "shell/gtk/icons.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/shortcuts.hpp"

namespace corvane::shell::gtk {

// The window's first load, and the navigations asked for before the engine has begun
// it. Nothing loads before the filter is in place; after that, until the first load
// has started, a navigation replaces the address to load next instead of loading at
// once. Loads asked for before the web process runs supersede one another there,
// and on a busy machine the engine was seen to leave the last of them hanging, with
// nothing sent, for good.
struct FirstLoad {
  WebKitWebView* view;
  std::string next;
  bool started = false; // the engine has begun a load, or has given one up

  // Once the engine has begun the first load (or has given it up, or lost its web
  // process), the one asked for meanwhile follows it.
  static void begun(FirstLoad* self) {
    g_signal_handlers_disconnect_by_data(self->view, self);
    self->started = true;
    if (!self->next.empty()) webkit_web_view_load_uri(self->view, self->next.c_str());
    self->next.clear();
  }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self) {
    begun(static_cast<FirstLoad*>(self));
  }
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer self) {
    begun(static_cast<FirstLoad*>(self));
    return FALSE;
  }
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    begun(static_cast<FirstLoad*>(self));
  }
};

GtkWindowImpl::GtkWindowImpl(const WindowOptions& options) : options_(options) {}

GtkWindowImpl::~GtkWindowImpl() {
  if (geometry_report_) g_source_remove(geometry_report_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, &options_);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (view_ && first_load_) g_signal_handlers_disconnect_by_data(view_, first_load_.get());
    gtk_widget_destroy(window_);
  }
}

Result<std::shared_ptr<Window>> GtkWindowImpl::create(GtkRuntime& runtime,
                                                      const WindowOptions& options,
                                                      const std::vector<PageScript>& scripts) {
  std::shared_ptr<GtkWindowImpl> w(new GtkWindowImpl(options));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::vector<std::string> sources{std::string(bridge_script())};
  for (const auto& script : scripts)
    sources.push_back(script.source);
  for (const auto& source : sources) {
    // The engine gives a pop-up its opener's scripts too: they run only where the
    // top-level window has no opener, as a client window never has. Every script is
    // a function expression run in place, so the block changes nothing else.
    const std::string guarded = "if (window.top.opener === null) {\n" + source + "\n}";
    WebKitUserScript* s =
        webkit_user_script_new(guarded.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }
  w->view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.web_context(),
                                   "user-content-manager", content, nullptr));

  w->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!w->window_ || !w->view_) return fail("the window could not be created");
  // Without acceleration the engine draws with the CPU: under a software GL, as on
  // machines without a GPU driver, that saves about 100 MiB and scrolls more
  // smoothly, and a page of messages gains nothing from the GPU (see README).
  apply_acceleration_policy(w->view_);
  // Starting the engine's web process is the slowest step before the first load
  // (hundreds of milliseconds here) and waits for nothing of ours: asking the empty
  // page for anything starts it now, so that it runs while the window is built and
  // the filter compiles, and the first load keeps that process. The service's host
  // is resolved meanwhile.
  webkit_web_view_evaluate_javascript(w->view_, "0", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  if (options.url.scheme() == "https")
    webkit_web_context_prefetch_dns(runtime.web_context(),
                                    std::string(options.url.hostname()).c_str());
  GtkWindow* win = GTK_WINDOW(w->window_);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(options.inner_size.width),
                              static_cast<int>(options.inner_size.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(options.min_inner_size.width);
  geometry.min_height = static_cast<int>(options.min_inner_size.height);
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(win, options.resizable);
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->view_));

  g_signal_connect(w->window_, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(w->window_, "destroy", G_CALLBACK(on_destroy), w.get());
  g_signal_connect(w->window_, "configure-event", G_CALLBACK(on_configure), w.get());
  g_signal_connect(w->window_, "focus-in-event", G_CALLBACK(on_focus), w.get());
  g_signal_connect(w->window_, "focus-out-event", G_CALLBACK(on_focus), w.get());
  g_signal_connect(w->view_, "load-changed", G_CALLBACK(on_load_changed), w.get());
  g_object_set_data_full(G_OBJECT(w->view_), kWindowLabelKey, g_strdup(options.label.c_str()),
                         g_free);
  // A client window opens on the service: its first address's origin is the one
  // whose pages may start downloads.
  if (auto service = url::Url::parse(options.url.origin().serialize()))
    allow_downloads(w->view_, *service);
  connect_navigation(w->view_, &w->options_);
  connect_shortcuts(w->window_, w->view_, &w->options_);

  // The callbacks, and the filter that stops other top-frame loads before they leave,
  // are in place before the first load.
  w->first_load_ = std::make_shared<FirstLoad>(FirstLoad{w->view_, options.url.href()});
  g_signal_connect(w->view_, "load-changed", G_CALLBACK(FirstLoad::on_load_changed),
                   w->first_load_.get());
  g_signal_connect(w->view_, "load-failed", G_CALLBACK(FirstLoad::on_load_failed),
                   w->first_load_.get());
  g_signal_connect(w->view_, "web-process-terminated", G_CALLBACK(FirstLoad::on_terminated),
                   w->first_load_.get());
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(w->view_));
  install_top_frame_filter(content, w->options_, runtime.filter_store_path().c_str(),
                           [view, first = w->first_load_] {
                             webkit_web_view_load_uri(view, first->next.c_str());
                             first->next.clear();
                             g_object_unref(view);
                           });
  gtk_widget_show_all(w->window_);
  gtk_window_present(win);
  g_object_unref(content);
  return std::shared_ptr<Window>(w);
}

Result<void> GtkWindowImpl::alive() const {
  if (!window_) return fail("the window no longer exists");
  return success();
}

void GtkWindowImpl::fire(WindowEvent& event) {
  auto handlers = handlers_; // a handler may add another
  for (auto& h : handlers)
    h(event);
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent event(WindowEvent::Kind::close_requested);
  static_cast<GtkWindowImpl*>(self)->fire(event);
  return event.close_prevented();
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  WindowEvent event(WindowEvent::Kind::destroyed);
  w->fire(event);
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->report_geometry_soon();
  return FALSE;
}

gboolean GtkWindowImpl::on_focus(GtkWidget*, GdkEventFocus*, gpointer self) {
  WindowEvent event(WindowEvent::Kind::focus_changed);
  static_cast<GtkWindowImpl*>(self)->fire(event);
  return FALSE;
}

// The engine ends a failed load with FINISHED too.
void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  WindowEvent loaded(WindowEvent::Kind::page_loaded);
  static_cast<GtkWindowImpl*>(self)->fire(loaded);
}

Result<void> GtkWindowImpl::minimize() {
  if (auto r = alive(); !r) return r;
  gtk_window_iconify(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::navigate(const url::Url& url) {
  if (auto r = alive(); !r) return r;
  if (!first_load_->started)
    first_load_->next = url.href();
  else
    webkit_web_view_load_uri(view_, url.href().c_str());
  return success();
}

Result<void> GtkWindowImpl::show() {
  if (auto r = alive(); !r) return r;
  gtk_widget_show(window_);
  return success();
}

Result<void> GtkWindowImpl::hide() {
  if (auto r = alive(); !r) return r;
  if (gtk_widget_get_visible(window_)) {
    auto position = outer_position();
    auto maximized = is_maximized();
    auto fullscreen = is_fullscreen();
    shown_ = Shown{position.value(), maximized.value(), fullscreen.value()};
  }
  gtk_widget_hide(window_);
  return success();
}

Result<void> GtkWindowImpl::unminimize() {
  if (auto r = alive(); !r) return r;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_activation_token(std::string_view token) {
  if (auto r = alive(); !r) return r;
  activation_token_ = token;
  return success();
}

Result<void> GtkWindowImpl::set_focus() {
  if (auto r = alive(); !r) return r;
  // Wayland's xdg-activation and X11's startup notification both take it from here.
  if (!activation_token_.empty())
    gtk_window_set_startup_id(GTK_WINDOW(window_), activation_token_.c_str());
  activation_token_.clear();
  gtk_window_present(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_title(std::string_view title) {
  if (auto r = alive(); !r) return r;
  gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
  return success();
}

Result<void> GtkWindowImpl::toggle_maximize() {
  if (auto r = alive(); !r) return r;
  if (gtk_window_is_maximized(GTK_WINDOW(window_)))
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
  return success();
}

Result<void> GtkWindowImpl::set_icons(std::vector<RgbaImage> icons) {
  if (auto r = alive(); !r) return r;
  icons_ = std::move(icons);
  apply_icons();
  return success();
}

// Linux taskbars have no overlay icon: the badge is composited onto the lower right
// quarter of every size of the window's icon.
Result<void> GtkWindowImpl::set_overlay_icon(const RgbaImage* icon) {
  if (auto r = alive(); !r) return r;
  if (icon && (icon->width == 0 || icon->height == 0 ||
               icon->rgba.size() != std::size_t{icon->width} * icon->height * 4))
    return fail("the badge is not an RGBA image");
  // Pages may report their count many times a second; recompositing and resending
  // every icon size for a badge the window already shows costs milliseconds a call.
  std::optional<RgbaImage> badge = icon ? std::optional<RgbaImage>(*icon) : std::nullopt;
  if (badge == badge_) return success();
  badge_ = std::move(badge);
  apply_icons();
  return success();
}

void GtkWindowImpl::apply_icons() {
  GList* list = nullptr;
  g_autoptr(GdkPixbuf) badge = badge_ ? pixbuf_of(*badge_) : nullptr;
  for (const auto& icon : icons_) {
    GdkPixbuf* pixbuf = pixbuf_of(icon);
    if (badge) composite_badge(pixbuf, badge);
    list = g_list_append(list, pixbuf);
  }
  if (!list && badge) list = g_list_append(list, g_object_ref(badge));
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free_full(list, g_object_unref);
}

Result<std::string> GtkWindowImpl::title() const {
  if (auto r = alive(); !r) return r.error();
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return std::string(t ? t : "");
}

Result<bool> GtkWindowImpl::is_focused() const {
  if (auto r = alive(); !r) return r.error();
  return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window_)));
}

Result<bool> GtkWindowImpl::is_visible() const {
  if (auto r = alive(); !r) return r.error();
  return static_cast<bool>(gtk_widget_get_visible(window_));
}

Result<bool> GtkWindowImpl::is_minimized() const {
  if (auto r = alive(); !r) return r.error();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWindowImpl::is_maximized() const {
  if (auto r = alive(); !r) return r.error();
  if (const Shown* last = hidden()) return last->maximized;
  return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(window_)));
}

Result<double> GtkWindowImpl::scale_factor() const {
  if (auto r = alive(); !r) return r.error();
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Result<PhysicalSize> GtkWindowImpl::inner_size() const {
  if (auto r = alive(); !r) return r.error();
  // The size last configured, or the one asked for before the window is first shown
  // (the web view's allocation is 1 x 1 until then); the view fills the window.
  const int scale = gtk_widget_get_scale_factor(window_);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                      static_cast<std::uint32_t>(height * scale)};
}

} // namespace corvane::shell::gtk

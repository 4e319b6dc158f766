/*
 * Simulates windows, tray icons and their event loop in memory, so that a program can be driven
 * and observed without a real desktop. Most operations pass through the runtime as a line of text,
 * which is logged and compared with a set of failures; on success they change plain fields that
 * the queries read back. User actions enter through the fire and user_ methods, which call the
 * registered handlers directly, before they return. Queued work waits until the loop runs, and the
 * loop ends on an exit status, an ended process or a lack of work.
 */
#include "shell/mock/mock_runtime.hpp"

namespace corvane::shell::mock {

MockWindow::MockWindow(MockRuntime& runtime, const WindowOptions& options,
                       std::vector<PageScript> scripts)
    : frame(runtime.window_frame), runtime_(runtime), options_(options),
      scripts_(std::move(scripts)), title_(options.title) {}

// The label goes in front, so a window labelled "main" logs "main.show", and that whole text in
// the runtime's failing set makes the call fail.
Result<void> MockWindow::request(const std::string& what) {
  return runtime_.request(options_.label + "." + what);
}

Result<void> MockWindow::navigate(const url::Url& url) {
  auto r = request("navigate " + url.href());
  if (!r) return r;
  // Like a web view, the load starts later on the loop and asks the callback first.
  runtime_.post([this, url] { fire_navigation(url); });
  return r;
}

Result<void> MockWindow::show() {
  auto r = request("show");
  if (r) visible = true;
  return r;
}

Result<void> MockWindow::hide() {
  auto r = request("hide");
  // The comma keeps both assignments under the if. Showing the window again does not bring the
  // focus back; that takes set_focus().
  if (r) visible = false, focused = false;
  return r;
}

Result<void> MockWindow::minimize() {
  auto r = request("minimize");
  if (r) minimized = true, focused = false;
  return r;
}

Result<void> MockWindow::unminimize() {
  auto r = request("unminimize");
  if (r) minimized = false;
  return r;
}

Result<void> MockWindow::set_focus() {
  auto r = request("set_focus");
  if (r) focused = true;
  return r;
}

Result<void> MockWindow::set_activation_token(std::string_view token) {
  return request("set_activation_token " + std::string(token));
}

Result<void> MockWindow::set_title(std::string_view title) {
  auto r = request("set_title " + std::string(title));
  if (r) title_ = title;
  return r;
}

Result<void> MockWindow::toggle_maximize() {
  auto r = request("toggle_maximize");
  // Flips the flag alone: position and size stay, and no handler is called, in contrast to
  // maximize().
  if (r) maximized = !maximized;
  return r;
}

Result<void> MockWindow::set_icons(std::vector<RgbaImage> icons) {
  // Only the number of images is recorded; their pixels are dropped.
  return request("set_icons " + std::to_string(icons.size()));
}

Result<void> MockWindow::set_overlay_icon(const RgbaImage* icon) {
  auto r = request(icon ? "set_overlay_icon " + std::to_string(icon->width) + "x" +
                              std::to_string(icon->height)
                        : std::string("set_overlay_icon none"));
  // Keeps a copy, so the caller's image need not outlive the call. Null clears the overlay, and a
  // failed request leaves the former one in place.
  if (r) overlay_ = icon ? std::optional<RgbaImage>(*icon) : std::nullopt;
  return r;
}

namespace {
// Queries are not logged, so looking at a window's state leaves the log as it was. They fail on
// the same set as requests, under a name such as "main.title".
template <class T> Result<T> query(const MockRuntime& rt, const std::string& what, T value) {
  if (rt.failing.count(what)) return fail(what + " failed");
  return value;
}
} // namespace

Result<std::string> MockWindow::title() const {
  return query(runtime_, options_.label + ".title", title_);
}
Result<bool> MockWindow::is_focused() const {
  return query(runtime_, options_.label + ".is_focused", focused);
}
Result<bool> MockWindow::is_visible() const {
  return query(runtime_, options_.label + ".is_visible", visible);
}
Result<bool> MockWindow::is_minimized() const {
  return query(runtime_, options_.label + ".is_minimized", minimized);
}
Result<bool> MockWindow::is_maximized() const {
  return query(runtime_, options_.label + ".is_maximized", maximized);
}
Result<double> MockWindow::scale_factor() const {
  return query(runtime_, options_.label + ".scale_factor", scale);
}
Result<PhysicalSize> MockWindow::inner_size() const {
  // Until a first resize, the size comes from the logical size in the options times the scale,
  // with the fraction cut off: 801 at scale 1.5 gives 1201. After a resize the stored size wins,
  // and a change of scale no longer alters it.
  return query(
      runtime_, options_.label + ".inner_size",
      size.value_or(PhysicalSize{static_cast<std::uint32_t>(options_.inner_size.width * scale),
                                 static_cast<std::uint32_t>(options_.inner_size.height * scale)}));
}
Result<PhysicalPosition> MockWindow::outer_position() const {
  return query(runtime_, options_.label + ".outer_position", position);
}
Result<PhysicalSize> MockWindow::min_inner_size() const {
  return query(runtime_, options_.label + ".min_inner_size",
               PhysicalSize{static_cast<std::uint32_t>(options_.min_inner_size.width * scale),
                            static_cast<std::uint32_t>(options_.min_inner_size.height * scale)});
}
Result<bool> MockWindow::is_fullscreen() const {
  return query(runtime_, options_.label + ".is_fullscreen", fullscreen);
}
Result<bool> MockWindow::is_decorated() const {
  return query(runtime_, options_.label + ".is_decorated", decorated);
}

Result<FrameExtents> MockWindow::frame_extents() const {
  return query(runtime_, options_.label + ".frame_extents", frame);
}
bool MockWindow::knows_global_position() const {
  return runtime_.global_positions;
}

Result<void> MockWindow::set_outer_position(PhysicalPosition to) {
  auto r = request("set_outer_position " + std::to_string(to.x) + "," + std::to_string(to.y));
  // Takes the same path as a move by the user, so the moved handlers have run by the time this
  // returns.
  if (r) user_moves(to);
  return r;
}

Result<void> MockWindow::set_inner_size(PhysicalSize to) {
  auto r = request("set_inner_size " + std::to_string(to.width) + "x" + std::to_string(to.height));
  if (r) user_resizes(to);
  return r;
}

Result<void> MockWindow::maximize() {
  auto r = request("maximize");
  // Asking again is logged and succeeds, but sends no second pair of events.
  if (!r || maximized) return r;
  maximized = true;
  // The window fills the work area of the first monitor in the list, with moved sent before
  // resized. With no monitors only the flag changes.
  if (!runtime_.monitor_list.empty()) {
    const auto& area = runtime_.monitor_list.front().work_area;
    user_moves(area.position);
    user_resizes(area.size);
  }
  return r;
}

Result<void> MockWindow::set_fullscreen(bool on) {
  auto r = request(on ? "set_fullscreen true" : "set_fullscreen false");
  if (r) fullscreen = on;
  return r;
}

Result<void> MockWindow::set_decorated(bool on) {
  auto r = request(on ? "set_decorated true" : "set_decorated false");
  if (r) decorated = on;
  return r;
}

void MockWindow::user_moves(PhysicalPosition to) {
  position = to;
  // A destroyed window still records the new position, but its handlers hear nothing more.
  if (destroyed_) return;
  auto event = WindowEvent::moved(to);
  auto handlers = handlers_;
  for (auto& h : handlers)
    h(event);
}

void MockWindow::user_resizes(PhysicalSize to) {
  size = to;
  if (destroyed_) return;
  auto event = WindowEvent::resized(to);
  auto handlers = handlers_;
  for (auto& h : handlers)
    h(event);
}

void MockWindow::fire(WindowEvent::Kind kind) {
  if (destroyed_) return;
  WindowEvent event(kind);
  auto handlers = handlers_; // a handler may add another
  for (auto& h : handlers)
    h(event);
  // Set after the loop, so that the destroyed event itself still reaches the handlers; later
  // events stop at the check above.
  if (kind == WindowEvent::Kind::destroyed) destroyed_ = true;
}

// Returns true only if this call closed the window. Every handler sees the same event, and one
// that prevents the close does not keep the rest from being called. The log entry comes before the
// destroyed event, so whatever the handlers log then follows it.
bool MockWindow::fire_close_request() {
  if (destroyed_) return false;
  WindowEvent event(WindowEvent::Kind::close_requested);
  auto handlers = handlers_;
  for (auto& h : handlers)
    h(event);
  if (event.close_prevented()) return false;
  runtime_.log.push_back(options_.label + ".closed");
  fire(WindowEvent::Kind::destroyed);
  return true;
}

// Without a callback the navigation is allowed. A refused one leaves the current URL unchanged.
bool MockWindow::fire_navigation(const url::Url& url) {
  bool allow = !options_.on_navigation || options_.on_navigation(url);
  if (allow) current_url_ = url;
  return allow;
}

bool MockWindow::fire_new_window(const url::Url& url) {
  // The default is the reverse of navigation: without a callback, no new window opens.
  bool allow = options_.on_new_window && options_.on_new_window(url);
  if (allow) runtime_.log.push_back(options_.label + ".pop_up " + url.href());
  return allow;
}

MockTray::MockTray(MockRuntime& runtime, const TrayOptions& options)
    : runtime_(runtime), options_(options), tooltip_(options.tooltip) {}

Result<void> MockTray::set_tooltip(std::string_view tooltip) {
  // The text carries no tray id, so a failure set for it applies to whichever tray is given that
  // tooltip.
  auto r = runtime_.request("tray.set_tooltip " + std::string(tooltip));
  if (r) tooltip_ = tooltip;
  return r;
}

void MockTray::fire(const TrayEvent& event) {
  if (options_.on_event) options_.on_event(event);
  // The menu opens on release, not on press: for the right button in any case, for the left only
  // if the options say so. The event callback has already run by then.
  const bool opens_menu =
      event.kind == TrayEvent::Kind::release &&
      (event.button == PointerButton::right ||
       (event.button == PointerButton::left && options_.show_menu_on_left_click));
  if (opens_menu) runtime_.log.push_back("tray.show_menu");
}

void MockTray::fire_activation_token(std::string_view token) {
  if (options_.on_activation_token) options_.on_activation_token(token);
}

void MockTray::choose(std::string_view item_id) {
  if (options_.on_menu) options_.on_menu(item_id);
}

Result<void> MockRuntime::request(const std::string& what) {
  // Logged before the check, so failed attempts appear too. The match is on the whole text,
  // arguments included: failing "main.set_title A" leaves "main.set_title B" working.
  log.push_back(what);
  if (failing.count(what)) return fail(what + " failed");
  return success();
}

Result<std::shared_ptr<Window>> MockRuntime::create_window(const WindowOptions& options,
                                                           const std::vector<PageScript>& scripts) {
  log.push_back("create_window " + options.label + " " + options.url.href());
  // Has a switch of its own; the failing set is not consulted here. The attempt is logged, but no
  // window is registered and no load queued.
  if (fail_create_window) return fail("the window could not be created");
  auto window = std::make_shared<MockWindow>(*this, options, scripts);
  windows_.push_back(window);
  // The task holds a bare pointer, which stays valid as long as windows_ shares ownership of the
  // window.
  post([w = window.get(), url = options.url] { w->fire_navigation(url); });
  return std::shared_ptr<Window>(window);
}

Result<std::shared_ptr<TrayIcon>> MockRuntime::create_tray(const TrayOptions& options) {
  if (auto r = request("tray.create " + options.id); !r) return r.error();
  auto tray = std::make_shared<MockTray>(*this, options);
  trays_.push_back(tray);
  return std::shared_ptr<TrayIcon>(tray);
}

// No thread is started: the task joins the queue and runs on whichever thread drives the loop.
void MockRuntime::spawn(std::function<void()> task) {
  log.push_back("spawn");
  queue_.push_back(std::move(task));
}

bool MockRuntime::request_exit(int status) {
  log.push_back("request_exit " + std::to_string(status));
  // With the loop unreachable the request is logged but sets no status, and false tells the caller
  // that it must end some other way.
  if (!loop_reachable) return false;
  exit_status = status;
  return true;
}

// Unlike a real process end, this returns, and the caller's next statements still run. The loop
// stops before its next task.
void MockRuntime::end_process(int status) {
  log.push_back("end_process " + std::to_string(status));
  ended_status = status;
}

void MockRuntime::run_until_idle() {
  // Checked before each task, so a status set by one leaves the rest queued. An idle step runs
  // only when the queue is empty, and what it queues comes before the next step: with tasks A and
  // B and steps S and T, where S spawns C, the order is A, B, S, C, T.
  while (!exit_status && !ended_status) {
    if (!queue_.empty()) {
      // Moved out and removed before the call, since the task may itself add to the queue.
      auto task = std::move(queue_.front());
      queue_.pop_front();
      task();
    } else if (!idle_steps.empty()) {
      auto step = std::move(idle_steps.front());
      idle_steps.pop_front();
      step();
    } else {
      return;
    }
  }
}

int MockRuntime::run(std::function<void()> on_start) {
  on_start();
  run_until_idle();
  // kIdle means that no exit status was set: the work ran out, or end_process() stopped the loop.
  return exit_status.value_or(kIdle);
}

Result<std::vector<Monitor>> MockRuntime::monitors() const {
  if (failing.count("monitors")) return fail("monitors failed");
  return monitor_list;
}

Result<std::filesystem::path> MockRuntime::roaming_data_folder() const {
  if (!roaming_folder) return fail("no roaming folder");
  return *roaming_folder;
}

Result<void> MockRuntime::open_with_default_handler(std::string_view url) {
  return request("open_with_default_handler " + std::string(url));
}

// The unnamed number is left out of the log, so notifications that differ only in it look alike
// there.
Result<void> MockRuntime::show_notification(std::uint32_t, std::string_view title,
                                            std::string_view body) {
  return request("show_notification " + std::string(title) + " | " + std::string(body));
}

CommandResult MockRuntime::call(std::string_view command, std::string_view args_json,
                                const url::Url& caller, std::string_view window_label) {
  if (!handler_) return fail("no page-command handler");
  // Without a check every caller is admitted. A refusal goes back as the command's error, and the
  // handler is not called.
  if (check_) {
    if (auto admitted = check_(caller, window_label); !admitted) return admitted.error();
  }
  return handler_(CommandCall{command, args_json, caller, window_label});
}

// Destruction does not remove a window from the list, so a closed one is still found. If labels
// repeat, the earliest created wins. The pointer is borrowed, and null if nothing matches.
MockWindow* MockRuntime::window(std::string_view label) const {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

MockTray* MockRuntime::tray(std::string_view id) const {
  for (auto& t : trays_)
    if (t->id() == id) return t.get();
  return nullptr;
}

} // namespace corvane::shell::mock

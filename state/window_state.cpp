#include "state/window_state.hpp"

#include <nlohmann/json.hpp>

#include "shell/application.hpp"
#include "state/command_args.hpp"
#include "state/file_io.hpp"
#include "state/restore_geometry.hpp"
#include "state/state_file.hpp"

namespace corvane::state {

namespace {

// Where the system keeps global positions to itself (Wayland), position is no kind
// of state at all for that window: not restored, not recorded, and the stored x, y,
// prev_x and prev_y stay as an earlier session left them.
StateFlags kinds_for(const shell::Window& window, StateFlags kinds) {
  return window.knows_global_position() ? kinds : kinds & ~kPosition;
}

template <class T> Result<void> read_into(T& field, const Result<T>& answer) {
  if (!answer) return answer.error();
  field = answer.value();
  return success();
}

// x, y, width and height of a maximised or minimised window keep the values of its
// last normal state. The first failed query ends the update.
Result<void> update_record(WindowRecord& record, const shell::Window& window, StateFlags kinds) {
  bool maximized = false, minimized = false;
  if (kinds & (kSize | kPosition | kMaximized))
    if (auto r = read_into(maximized, window.is_maximized()); !r) return r;
  if (kinds & (kSize | kPosition))
    if (auto r = read_into(minimized, window.is_minimized()); !r) return r;
  if (kinds & kMaximized) record.maximized = maximized;
  if (kinds & kFullscreen)
    if (auto r = read_into(record.fullscreen, window.is_fullscreen()); !r) return r;
  if (kinds & kDecorations)
    if (auto r = read_into(record.decorated, window.is_decorated()); !r) return r;
  if (kinds & kVisible)
    if (auto r = read_into(record.visible, window.is_visible()); !r) return r;
  const bool normal = !maximized && !minimized;
  if ((kinds & kSize) && normal) {
    auto size = window.inner_size();
    if (!size) return size.error();
    if (size->width > 0 && size->height > 0)
      record.width = size->width, record.height = size->height;
  }
  if ((kinds & kPosition) && normal) {
    auto position = window.outer_position();
    if (!position) return position.error();
    record.x = position->x;
    record.y = position->y;
  }
  return success();
}

// A failed query counts as "no".
bool answers_yes(const Result<bool>& answer) {
  return answer.ok() && answer.value();
}

Result<void> show_and_focus(shell::Window& window) {
  if (auto r = window.show(); !r) return r;
  return window.set_focus();
}

} // namespace

WindowStateFacility::WindowStateFacility(std::string app_id, StateFlags kinds,
                                         std::string file_name)
    : app_id_(std::move(app_id)), kinds_(kinds), file_name_(std::move(file_name)) {}

// Once, before any window exists. Nothing is shown or logged for a bad file; the
// next save replaces it.
Result<shell::Facility::Init> WindowStateFacility::initialise(shell::Application& app) {
  auto rt = app.runtime();
  if (!rt) return rt.error();
  runtime_ = rt.value();
  auto folder = runtime_->roaming_data_folder();
  if (!folder) return Init::proceed;
  path_ = *folder / app_id_ / file_name_;
  if (auto text = read_file(*path_))
    if (auto cache = read_state_file(*text)) cache_ = std::move(cache.value());
  return Init::proceed;
}

void WindowStateFacility::window_created(shell::Application&, shell::Window& window) {
  track(window);
}

void WindowStateFacility::exit(shell::Application& app) {
  (void)save(app, kinds_);
}

std::optional<WindowRecord> WindowStateFacility::record(std::string_view label) const {
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(label);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

void WindowStateFacility::track(shell::Window& window) {
  (void)restore(window, kinds_);
  {
    std::lock_guard lock(cache_mutex_);
    cache_.try_emplace(window.label(), WindowRecord{});
  }
  // The handler lives in the window, so the window outlives every call of it.
  window.on_event([this, &window](shell::WindowEvent& event) {
    switch (event.kind()) {
    case shell::WindowEvent::Kind::moved:
      return on_moved(window, event.position());
    case shell::WindowEvent::Kind::resized:
      return on_resized(window, event.size());
    case shell::WindowEvent::Kind::close_requested:
      return on_close_requested(window);
    default:
      return;
    }
  });
}

// The restore's own moves and resizes come back as notifications, on this thread or
// another; while it runs they are dropped rather than waited for.
void WindowStateFacility::on_moved(shell::Window& window, corvane::PhysicalPosition position) {
  if (!(kinds_for(window, kinds_) & kPosition)) return;
  std::unique_lock guard(restore_guard_, std::try_to_lock);
  if (!guard || answers_yes(window.is_minimized())) return;
  std::lock_guard lock(cache_mutex_);
  // Maximising moves a window too, so prev_x, prev_y then keep where it was before.
  WindowRecord& record = cache_[window.label()];
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

void WindowStateFacility::on_resized(shell::Window& window, corvane::PhysicalSize size) {
  if (!(kinds_ & kSize)) return;
  std::unique_lock guard(restore_guard_, std::try_to_lock);
  if (!guard || answers_yes(window.is_maximized()) || answers_yes(window.is_minimized())) return;
  std::lock_guard lock(cache_mutex_);
  WindowRecord& record = cache_[window.label()];
  record.width = size.width;
  record.height = size.height;
}

void WindowStateFacility::on_close_requested(shell::Window& window) {
  std::lock_guard lock(cache_mutex_);
  (void)update_record(cache_[window.label()], window, kinds_for(window, kinds_));
}

Result<void> WindowStateFacility::restore(shell::Window& window, StateFlags kinds) {
  std::unique_lock guard(restore_guard_);
  std::unique_lock lock(cache_mutex_);
  kinds = kinds_for(window, kinds);
  auto stored = cache_.find(window.label());
  if (stored != cache_.end() && !counts_as_none(stored->second))
    return apply(window, stored->second, kinds);
  return adopt(window, kinds);
}

// The stored record, step by step; a failed request ends the restore there.
Result<void> WindowStateFacility::apply(shell::Window& window, const WindowRecord& record,
                                        StateFlags kinds) const {
  if (kinds & kDecorations)
    if (auto r = window.set_decorated(record.decorated); !r) return r;
  if (kinds & kPosition) {
    auto monitors = runtime_->monitors();
    if (!monitors) return monitors.error();
    if (auto corner = restore_position(record, monitors.value()))
      if (auto r = window.set_outer_position(*corner); !r) return r;
  }
  if (kinds & kSize)
    if (auto r = window.set_inner_size(bounded_size(window, record)); !r) return r;
  if ((kinds & kMaximized) && record.maximized)
    if (auto r = window.maximize(); !r) return r;
  if (kinds & kFullscreen)
    if (auto r = window.set_fullscreen(record.fullscreen); !r) return r;
  // A record of a hidden window never hides one: the window stays as it was built.
  if ((kinds & kVisible) && record.visible) return show_and_focus(window);
  return success();
}

// A stored size no screen here can hold is none the user chose: a file edited by hand,
// or written on other screens. The system may not even make a window that large (X11
// stops at 32767 pixels, and the web view then never starts), and the exit save would
// keep it for good. The window, frame and all, stays within the monitors' work areas
// together, so that one spread over two monitors keeps its size. Best effort: without
// an answer from the system the stored size is set.
corvane::PhysicalSize WindowStateFacility::bounded_size(const shell::Window& window,
                                                        const WindowRecord& record) const {
  const corvane::PhysicalSize stored{record.width, record.height};
  auto monitors = runtime_->monitors();
  if (!monitors) return stored;
  auto bounds = work_areas_bounds(monitors.value());
  auto minimum = window.min_inner_size();
  auto frame = window.frame_extents();
  if (!bounds || !minimum || !frame) return stored;
  return fit_to_work_area(stored, minimum.value(), *bounds, frame.value());
}

// No saved state: the window as it was built becomes its record.
Result<void> WindowStateFacility::adopt(shell::Window& window, StateFlags kinds) {
  if (kinds & kSize) fit_to_monitor(window);
  WindowRecord record;
  if (kinds & kSize) {
    auto size = window.inner_size();
    if (!size) return size.error();
    record.width = size->width;
    record.height = size->height;
  }
  if (kinds & kPosition) {
    auto position = window.outer_position();
    if (!position) return position.error();
    record.x = position->x;
    record.y = position->y;
  }
  if (kinds & kMaximized)
    if (auto r = read_into(record.maximized, window.is_maximized()); !r) return r;
  if (kinds & kVisible)
    if (auto r = read_into(record.visible, window.is_visible()); !r) return r;
  if (kinds & kDecorations)
    if (auto r = read_into(record.decorated, window.is_decorated()); !r) return r;
  if (kinds & kFullscreen)
    if (auto r = read_into(record.fullscreen, window.is_fullscreen()); !r) return r;
  cache_.insert_or_assign(window.label(), record);
  if (kinds & kVisible) return show_and_focus(window);
  return success();
}

// A window built larger than the screen it opens on (1280 x 860 on a 1366 x 768
// laptop, or at scale 2 on a 1920 x 1080 screen) would hang off it: it is cut down
// until it fits that monitor's work area with the frame the system draws around it,
// never below its minimum. Best effort: without an answer from the system the window
// keeps its size.
void WindowStateFacility::fit_to_monitor(shell::Window& window) const {
  auto monitors = runtime_->monitors();
  if (!monitors) return;
  corvane::PhysicalPosition corner;
  if (window.knows_global_position())
    if (auto position = window.outer_position()) corner = position.value();
  const corvane::Monitor* monitor = monitor_at(monitors.value(), corner);
  auto size = window.inner_size();
  auto minimum = window.min_inner_size();
  auto frame = window.frame_extents();
  if (!monitor || !size || !minimum || !frame) return;
  const auto fitted =
      fit_to_work_area(size.value(), minimum.value(), monitor->work_area, frame.value());
  if (fitted != size.value()) (void)window.set_inner_size(fitted);
}

Result<void> WindowStateFacility::save(const shell::Application& app, StateFlags kinds) {
  std::lock_guard lock(cache_mutex_);
  for (auto& [label, record] : cache_)
    if (auto window = app.get_window(label))
      if (auto r = update_record(record, *window, kinds_for(*window, kinds)); !r) return r;
  if (!path_) return fail("the roaming application-data folder is unknown");
  // Every field of every record, whatever the kinds.
  return replace_file(*path_, write_state_file(cache_));
}

std::vector<shell::PageCommand> WindowStateFacility::page_commands() {
  using shell::Application;
  using shell::CommandCall;
  using shell::CommandResult;
  return {
      {"window_state:filename",
       [this](Application&, const CommandCall&) -> CommandResult {
         return nlohmann::json(file_name_).dump();
       }},
      {"window_state:restore",
       [this](Application& app, const CommandCall& call) -> CommandResult {
         auto args = decode_restore_args(call.command, call.args_json);
         if (!args) return args.error();
         auto window = app.get_window(args->label);
         if (!window) return fail("Couldn't find window with label: " + args->label);
         if (auto r = restore(*window, args->flags); !r) return r.error();
         return std::string("null");
       }},
      {"window_state:save",
       [this](Application& app, const CommandCall& call) -> CommandResult {
         auto flags = decode_save_args(call.command, call.args_json);
         if (!flags) return flags.error();
         if (auto r = save(app, flags.value()); !r) return r.error();
         return std::string("null");
       }},
  };
}

} // namespace corvane::state

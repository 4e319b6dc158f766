#include "shell/gtk/gtk_runtime.hpp"

#include <dlfcn.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

#include "shell/batch.hpp"
#include "shell/gtk/acceleration.hpp"
#include "shell/gtk/assets.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/display_loss.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/sni.hpp"

namespace corvane::shell::gtk {

namespace {
// Beside this library, in the build tree and once installed; the engine loads every
// module in it into the web processes.
constexpr char kWebProcessFolder[] = "web-process";
constexpr char kWebProcessModule[] = "libcorvane_web_process.so";

// What GTK tried to open, named by the variables it read: it is given no --display
// here, so gdk_get_display_arg_name() has nothing to say.
std::string displays_tried() {
  std::string tried;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (!tried.empty()) tried += ", ";
    tried += std::string(variable) + "=" + value;
  }
  return tried.empty() ? "neither WAYLAND_DISPLAY nor DISPLAY is set" : tried;
}

void run_pool_task(gpointer data, gpointer) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  delete task;
}
} // namespace

Result<std::unique_ptr<GtkRuntime>> GtkRuntime::create(const Options& options) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display: " + displays_tried());
  std::unique_ptr<GtkRuntime> rt(new GtkRuntime());
  rt->app_name_ = options.product_name;
  rt->session_bus_ = SessionBus::connect();
  rt->notifier_ =
      std::make_unique<Notifier>(options.product_name, options.app_id, rt->session_bus_);

  // The web view's cookies and caches live in the user's folders, named by the
  // application identifier.
  std::string app_id(options.app_id);
  // The window's class is the identifier too, as the desktop entry's StartupWMClass says.
  g_set_prgname(app_id.c_str());
  gdk_set_program_class(app_id.c_str());
  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), app_id.c_str(), nullptr);
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), app_id.c_str(), nullptr);
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  rt->context_ = new_web_context(data);
  g_autofree char* filters = g_build_filename(cache_dir, "content-filters", nullptr);
  rt->filter_store_path_ = filters;

  // Without its module the engine would send requests that the client refuses.
  Dl_info self{};
  if (!dladdr(kWebProcessFolder, &self) || !self.dli_fname)
    return fail("cannot find the window shell's own folder");
  g_autofree char* here = g_path_get_dirname(self.dli_fname);
  g_autofree char* modules = g_build_filename(here, kWebProcessFolder, nullptr);
  g_autofree char* module = g_build_filename(modules, kWebProcessModule, nullptr);
  if (!g_file_test(module, G_FILE_TEST_IS_REGULAR))
    return fail(std::string("cannot find ") + module);
  webkit_web_context_set_web_extensions_directory(rt->context_, modules);
  const std::string bridge_origin(options.bridge_origin), assets(kAssetOrigin);
  const char* callers[] = {bridge_origin.c_str(), assets.c_str(), nullptr};
  const std::string refusal = shell::answer_all(options.bridge_refusal);
  webkit_web_context_set_web_extensions_initialization_user_data(
      rt->context_, g_variant_new("(^ass)", callers, refusal.c_str()));

  if (!options.trusted_test_certificate.empty()) {
    g_autoptr(GError) error = nullptr;
    std::string pem(options.trusted_test_certificate);
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
    if (!cert) return fail(std::string("the test certificate does not load: ") + error->message);
    webkit_web_context_allow_tls_certificate_for_host(rt->context_, cert, "localhost");
    webkit_web_context_allow_tls_certificate_for_host(rt->context_, cert, "127.0.0.1");
  }

  register_bridge(rt->context_, &rt->bridge_);
  register_assets(rt->context_, options.offline_page);
  rt->downloads_ = {
      options.download_limit,
      [self = rt.get()](DownloadEnd end, const std::string& name, const std::string& path) {
        self->tell_download_end(end, name, path);
      }};
  connect_downloads(rt->context_, &rt->downloads_);

  // The pool's own threads: they wait for tasks without a timeout. GLib's shared
  // threads wake half a second after each task and again 15 s later to end, which
  // would wake a client that sits idle in the tray.
  g_autoptr(GError) error = nullptr;
  rt->pool_ = g_thread_pool_new(run_pool_task, nullptr, 2, TRUE, &error);
  if (!rt->pool_) return fail(std::string("cannot start the background pool: ") + error->message);

  // The end of the user's session (the session's processes are sent SIGTERM, and
  // SIGHUP when its leader goes), a shutdown and a terminal's Ctrl+C end the client as
  // its tray's quit does: the loop ends, and the exit handling saves the window state.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    rt->signal_sources_.push_back(g_unix_signal_add(signal, on_end_signal, rt.get()));
  // And so does the end of the X server, which ends a session as well.
  quit_when_display_lost(gdk_display_get_default(), *rt);
  return rt;
}

gboolean GtkRuntime::on_end_signal(gpointer self) {
  static_cast<GtkRuntime*>(self)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

GtkRuntime::~GtkRuntime() {
  for (guint source : signal_sources_)
    g_source_remove(source);
  if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
  if (context_) g_object_unref(context_);
}

Result<std::shared_ptr<Window>> GtkRuntime::create_window(const WindowOptions& options,
                                                          const std::vector<PageScript>& scripts) {
  return GtkWindowImpl::create(*this, options, scripts);
}

Result<std::shared_ptr<TrayIcon>> GtkRuntime::create_tray(const TrayOptions& options) {
  return SniTray::create(options, app_name_, session_bus_);
}

// One idle source drains the whole queue, so tasks run in the order posted.
void GtkRuntime::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    // An idle source is always deferred, also when posted from the loop itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkRuntime::drain, this, nullptr);
  }
}

// Runs the tasks queued when the drain began; a task posted meanwhile waits for the
// next turn of the loop, so a task that posts again cannot keep the loop to itself.
gboolean GtkRuntime::drain(gpointer self) {
  auto* rt = static_cast<GtkRuntime*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(rt->queue_mutex_);
    tasks.swap(rt->queue_);
    rt->drain_scheduled_ = false;
  }
  for (auto& task : tasks)
    task();
  return G_SOURCE_REMOVE;
}

void GtkRuntime::spawn(std::function<void()> task) {
  g_thread_pool_push(pool_, new std::function<void()>(std::move(task)), nullptr);
}

bool GtkRuntime::request_exit(int status) {
  if (!running_.load()) return false;
  post([this, status] {
    exit_status_ = status;
    gtk_main_quit();
  });
  return true;
}

void GtkRuntime::end_process(int status) {
  std::_Exit(status);
}

int GtkRuntime::run(std::function<void()> on_start) {
  running_ = true;
  post(std::move(on_start));
  gtk_main();
  running_ = false;
  return exit_status_;
}

Result<void> GtkRuntime::open_with_default_handler(std::string_view url) {
  std::string uri(url);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return fail(error->message);
  return success();
}

// A saved file's notification offers its folder; the user's choice opens it with the
// folder's default program.
void GtkRuntime::tell_download_end(DownloadEnd end, const std::string& name,
                                   const std::string& path) {
  const DownloadNotice notice = download_notice(end, name, downloads_.limit);
  if (path.empty()) {
    (void)notifier_->notify(notice.title, notice.body);
    return;
  }
  g_autofree char* folder = g_path_get_dirname(path.c_str());
  g_autofree char* uri = g_filename_to_uri(folder, nullptr, nullptr);
  if (!uri) return (void)notifier_->notify(notice.title, notice.body);
  (void)notifier_->notify(notice.title, notice.body, {{"open-folder", "Open Folder"}},
                          [this, folder_uri = std::string(uri)](std::string_view) {
                            (void)open_with_default_handler(folder_uri);
                          });
}

// D-Bus notifications carry no id of ours: the server numbers them, and a
// replaces_id of our choosing could replace another program's notification.
Result<void> GtkRuntime::show_notification(std::uint32_t, std::string_view title,
                                           std::string_view body) {
  return notifier_->notify(title, body);
}

} // namespace corvane::shell::gtk

extern "C" __attribute__((visibility("default"))) corvane::shell::Runtime*
corvane_gtk_create_runtime(const corvane::shell::gtk::Options* options, std::string* error) {
  auto made = corvane::shell::gtk::GtkRuntime::create(*options);
  if (!made) {
    *error = made.error().message;
    return nullptr;
  }
  return made.value().release();
}

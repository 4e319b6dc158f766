/*
 * Starts the client on the GTK backend and lets a test drive it from the same thread that runs the
 * GLib main context. Nothing in the page or the backend's main-context callbacks advances unless
 * that context is iterated, so each wait here goes through pump_until. GtkClient::start builds the
 * application, attaches the command dispatcher, runs set-up and then waits for the first page;
 * open and run_js work on the web view it found.
 */
#include "tests/support/e2e.hpp"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/backend_options.hpp"
#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "corvane/config.hpp"
#include "shell/gtk/loader.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {

shell::gtk::Options gtk_options() {
  return app::backend_options(config::kBuild);
}

shell::RuntimeFactory gtk_factory() {
  return shell::gtk::runtime_factory(gtk_options());
}

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so the deadline is still checked when no event ever comes; the
    // 1 ms sleep keeps an idle wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump_for(int ms) {
  // The condition is never true, so this pumps for the whole period and the false result means
  // nothing.
  pump_until([] { return false; }, ms);
}

GtkWindow* toplevel_titled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = GTK_WINDOW(l->data);
  // Frees only the list cells; the windows still belong to GTK. When several windows share the
  // title, the last one in the list is returned.
  g_list_free(all);
  return found;
}

WebKitWebView* view_of(GtkWindow* window) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
}

bool page_loaded(WebKitWebView* view, const char* page_title) {
  // Both checks are needed: just after a navigation is requested the view may still sit idle on
  // the former page, which only the title tells apart.
  return !webkit_web_view_is_loading(view) &&
         g_strcmp0(webkit_web_view_get_title(view), page_title) == 0;
}

namespace {
struct JsCall {
  bool done = false;
  std::optional<std::string> result;
};

// The call's state outlives a caller that gave up waiting: the callback owns a share.
void on_js_done(GObject* view, GAsyncResult* res, gpointer data) {
  // Takes over the heap-allocated shared_ptr that run_js passed as user data, so this share is
  // released on every way out of the callback.
  std::unique_ptr<std::shared_ptr<JsCall>> call(static_cast<std::shared_ptr<JsCall>*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
  if (value) {
    // A value with no JSON form, such as undefined, gives a null pointer and is reported as
    // "null", so that nullopt is left for a script that failed.
    g_autofree char* json = jsc_value_to_json(value, 0);
    (*call)->result = json ? json : "null";
    g_object_unref(value);
  } else {
    g_error_free(error);
  }
  (*call)->done = true;
}
} // namespace

std::optional<std::string> run_js(WebKitWebView* view, const std::string& script) {
  auto call = std::make_shared<JsCall>();
  webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_js_done,
                                                 new std::shared_ptr<JsCall>(call));
  // A deadline for a script that never ends, not a measure of speed: a busy machine takes
  // many seconds over the heavier scripts (floods of megabytes through the bridge).
  if (!pump_until([&] { return call->done; }, 60000)) return std::nullopt;
  // Still empty when the script threw, because on_js_done then sets only `done`.
  return call->result;
}

std::unique_ptr<GtkClient> GtkClient::start(Intercept intercept, const char* first_page_title,
                                            std::optional<shell::gtk::Options> backend) {
  using config::kBuild;
  auto client = std::make_unique<GtkClient>();
  const url::Url production = *url::Url::parse(kBuild.prod_origin);
  shell::Builder builder(shell::gtk::runtime_factory(backend ? *backend : gtk_options()),
                         {"corvane"});
  app::install_facilities(builder, kBuild, production, nullptr);
  auto dispatcher = std::make_shared<app::CommandDispatcher>(production);
  // The handler has to be given to the builder before an application exists, so it shares
  // ownership of the dispatcher, which is attached to the application only after the build.
  shell::CommandHandler dispatch = [dispatcher](const shell::CommandCall& call) {
    return dispatcher->handle(call);
  };
  if (intercept)
    builder.set_command_handler([intercept, dispatch](const shell::CommandCall& call) {
      // The interceptor decides what happens to the call: it can answer by itself, or pass the
      // call on through `dispatch`.
      return intercept(call, dispatch);
    });
  else
    builder.set_command_handler(dispatch);
  auto built = builder.build();
  if (!built.ok()) {
    ADD_FAILURE() << built.error().message;
    return nullptr;
  }
  // Stored before the next steps because app() reads it through built_.
  client->built_.emplace(std::move(built.value()));
  auto attached = dispatcher->attach(client->app());
  auto set_up =
      app::setup(client->app(), {production, std::make_shared<std::atomic<bool>>(false), false});
  if (!attached.ok() || !set_up.ok()) {
    ADD_FAILURE() << "the client did not start";
    return nullptr;
  }
  // The window is looked up by its title, so it must already exist as "Corvane" once set-up has
  // returned.
  client->view_ = view_of(toplevel_titled("Corvane"));
  if (!pump_until([&] { return page_loaded(client->view_, first_page_title); })) {
    ADD_FAILURE() << "the start page did not load";
    return nullptr;
  }
  return client;
}

bool GtkClient::open(const std::string& path, const char* page_title) {
  if (!main()->navigate(*url::Url::parse(Service::origin() + path))) return false;
  return pump_until([&] { return page_loaded(view_, page_title); });
}

} // namespace corvane::test

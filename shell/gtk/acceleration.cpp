#include "shell/gtk/acceleration.hpp"

namespace corvane::shell::gtk {

namespace {
// WebKitGTK's own switch for its renderer (https://trac.webkit.org/wiki/EnvironmentVariables);
// the engine has no API for it. It reads it once, when the first web context is made.
constexpr char kDisableDmabufRenderer[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
} // namespace

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
  // Even when no view is accelerated, the DMA-BUF renderer brings up the system's GL
  // in this process to share buffers with the web process: under a software GL
  // (Mesa's llvmpipe, on machines without a GPU driver) that is 15 threads and about
  // 100 ms of the start for buffers that no view of ours uses. A value the user set
  // stands. The variable is ours only while the engine reads it: the programs the
  // client starts (the default browser, an installer) get the environment as it was.
  // Nothing of the client's runs on another thread yet.
  const bool ours = kAccelerationPolicy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER &&
                    !g_getenv(kDisableDmabufRenderer);
  if (ours) g_setenv(kDisableDmabufRenderer, "1", TRUE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  if (ours) g_unsetenv(kDisableDmabufRenderer);
  return context;
}

void apply_acceleration_policy(WebKitWebView* view) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   kAccelerationPolicy);
}

} // namespace corvane::shell::gtk

// The offline card in the real engine: a page of the service that cannot be reached
// is replaced by the card under its own address; Retry and a reload bring the service
// back; the card can call no page command; a load the next navigation cancels is not
// replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

// The offline page's title; the service's pages have titles of their own.
constexpr const char* kCard = "Corvane";

bool card_shown(WebKitWebView* view, const std::string& address) {
  return page_loaded(view, kCard) &&
         g_strcmp0(webkit_web_view_get_uri(view), address.c_str()) == 0 &&
         run_js(view, "return document.getElementById('retry').textContent;") == "\"Retry\"";
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// A key pressed on the keyboard, as GTK delivers it to the window.
void press(GtkWindow* window, guint keyval, GdkModifierType modifiers) {
  GdkDevice* keyboard =
      gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = modifiers;
  gdk_event_set_device(event, keyboard);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST(OfflineCardAtStart, ShowsTheCardUntilRetryReachesTheService) {
  auto client = GtkClient::start({}, kCard);
  ASSERT_NE(client, nullptr);
  WebKitWebView* view = client->view();
  const std::string root = Service::origin() + "/";
  EXPECT_TRUE(card_shown(view, root));
  EXPECT_EQ(run_js(view, "return document.querySelector('p').textContent;"),
            "\"Unable to reach localhost. Check your internet connection and try again.\"");

  pump_for(700); // let the card paint before the screenshot
  const std::string shot = std::string(CORVANE_BUILD_DIR) + "/e2e-offline-card.png";
  EXPECT_EQ(std::system(("import -window root " + shot).c_str()), 0);

  // The card is no page of the service's origin, nor a built-in page: the bridge
  // admits nothing from it.
  EXPECT_EQ(run_js(view, "return window.origin;"), "\"null\"");
  const auto outcome = run_js(view, R"js(
    try { await corvane.invoke("set_unread_count", {count: 3}); return "resolved"; }
    catch (e) { return "rejected: " + e.message; })js");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->rfind("\"rejected: ", 0), 0u) << *outcome;
  EXPECT_EQ(client->main()->title().value(), "Corvane");

  Service service;
  ASSERT_TRUE(service.ready());
  ASSERT_TRUE(run_js(view, "document.getElementById('retry').click(); return true;"));
  EXPECT_TRUE(pump_until([&] { return page_loaded(view, "Home"); }));
  EXPECT_STREQ(webkit_web_view_get_uri(view), root.c_str());
  EXPECT_EQ(count(service.requests(), "GET /"), 1);
}

struct Reload {
  const char* name;
  guint keyval;
  GdkModifierType modifiers;
  const char* path; // a page not loaded before, so that no cache can answer for it
};

constexpr Reload kReloads[] = {
    {"F5", GDK_KEY_F5, GdkModifierType{}, "/inbox"},
    {"Ctrl+R", GDK_KEY_r, GDK_CONTROL_MASK, "/chat"},
};

TEST(OfflineCardLater, AReloadRetriesTheFailedAddress) {
  std::optional<Service> service(std::in_place);
  ASSERT_TRUE(service->ready());
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  WebKitWebView* view = client->view();
  GtkWindow* window = toplevel_titled("Corvane");
  for (const Reload& reload : kReloads) {
    SCOPED_TRACE(reload.name);
    service.reset();
    const std::string address = Service::origin() + reload.path;
    ASSERT_TRUE(client->main()->navigate(*url::Url::parse(address)));
    ASSERT_TRUE(pump_until([&] { return card_shown(view, address); }));

    // Still out of reach: the card again, for the same address.
    press(window, reload.keyval, reload.modifiers);
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_is_loading(view); }, 5000));
    ASSERT_TRUE(pump_until([&] { return card_shown(view, address); }));

    service.emplace();
    ASSERT_TRUE(service->ready());
    press(window, reload.keyval, reload.modifiers);
    EXPECT_TRUE(pump_until([&] { return page_loaded(view, reload.path + 1); }));
    EXPECT_STREQ(webkit_web_view_get_uri(view), address.c_str());
    EXPECT_EQ(count(service->requests(), std::string("GET ") + reload.path), 1);
  }
}

// The user follows a second link while the first page is on its way: the first load
// is cancelled, and the second page is shown, not the card.
TEST(OfflineCardLater, ALoadCancelledByTheNextOneIsNotReplaced) {
  Service service;
  ASSERT_TRUE(service.ready());
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  WebKitWebView* view = client->view();
  struct Next {
    GtkClient* client;
    bool started = false;
  } next{client.get()};
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Next* next) {
        if (event != WEBKIT_LOAD_STARTED || next->started) return;
        next->started = true;
        (void)next->client->main()->navigate(*url::Url::parse(Service::origin() + "/chat"));
      }),
      &next);
  ASSERT_TRUE(client->main()->navigate(*url::Url::parse(Service::origin() + "/inbox")));
  EXPECT_TRUE(pump_until([&] { return next.started && page_loaded(view, "chat"); }));
  pump_for(500);
  EXPECT_TRUE(page_loaded(view, "chat"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), (Service::origin() + "/chat").c_str());
  g_signal_handler_disconnect(view, handler);
}

} // namespace
} // namespace corvane::test

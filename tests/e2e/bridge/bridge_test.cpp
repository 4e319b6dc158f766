// Page commands from real pages in the real engine: admission by the engine-attested
// caller, strict arguments, the unread count and notifications on a real session bus.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/notification_server.hpp"
#include "tests/support/service.hpp"

namespace corvane::app {
namespace {

using test::pump_until;

// Runs the page script `call` and reports "resolved: <json>" or "rejected: <message>".
std::string outcome_of(WebKitWebView* view, const std::string& call) {
  auto r = test::run_js(view, "try { return 'resolved: ' + JSON.stringify(await " + call +
                                  "); } catch (e) { return 'rejected: ' + e.message; }");
  return r ? nlohmann::json::parse(*r).get<std::string>() : "no answer";
}

class BridgeE2E : public testing::Test {
protected:
  static void SetUpTestSuite() {
    service_ = new test::Service();
    ASSERT_TRUE(service_->ready());
    notifications_ = new test::NotificationServer();
    ASSERT_TRUE(notifications_->ready());

    client_ = test::GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();
  }

  static void TearDownTestSuite() {
    delete notifications_;
    delete service_; // ends the service process
  }

  void open(const std::string& path, const char* title) {
    ASSERT_TRUE(client_->open(path, title)) << path;
  }

  std::shared_ptr<shell::Window> main() { return client_->main(); }

  static inline test::Service* service_;
  static inline test::NotificationServer* notifications_;
  static inline test::GtkClient* client_;
  static inline WebKitWebView* view_;
};

// The badge is composited onto the lower right quarter of every size of the icon.
bool icons_carry_badge(GtkWindow* window) {
  GList* icons = gtk_window_get_icon_list(window);
  bool all = icons != nullptr;
  for (GList* l = icons; l; l = l->next) {
    auto* icon = GDK_PIXBUF(l->data);
    const int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
    const guchar* p = gdk_pixbuf_get_pixels(icon) + (h * 3 / 4) * gdk_pixbuf_get_rowstride(icon) +
                      (w * 3 / 4) * gdk_pixbuf_get_n_channels(icon);
    all = all && p[0] > 200 && p[1] < 80 && p[2] < 80; // the badge's red
  }
  g_list_free(icons); // the window keeps the icons
  return all;
}

TEST_F(BridgeE2E, AServicePageSetsTheUnreadCount) {
  open("/inbox", "inbox");
  GtkWindow* window = test::toplevel_titled("Corvane");
  ASSERT_TRUE(pump_until([&] { return gtk_window_get_icon(window) != nullptr; }, 5000));
  EXPECT_FALSE(icons_carry_badge(window));
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 7})"), "resolved: null");
  EXPECT_EQ(main()->title().value(), "(7) Corvane");
  EXPECT_TRUE(icons_carry_badge(test::toplevel_titled("(7) Corvane")));
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 0})"), "resolved: null");
  EXPECT_EQ(main()->title().value(), "Corvane");
  EXPECT_FALSE(icons_carry_badge(window));
}

TEST_F(BridgeE2E, BadArgumentsAreRejectedAndChangeNothing) {
  open("/inbox", "inbox");
  const char* bad[] = {"{count: -1}",   "{count: 4294967296}", "{count: 2.5}",
                       "{count: '3'}",  "{count: null}",       "{}",
                       "{count: true}", "{count: [3]}"};
  for (const char* args : bad) {
    auto outcome =
        outcome_of(view_, std::string("corvane.invoke('set_unread_count', ") + args + ")");
    EXPECT_EQ(outcome.rfind("rejected: ", 0), 0u) << args << " -> " << outcome;
    EXPECT_NE(outcome.find("count"), std::string::npos) << outcome;
  }
  // The written form counts: 3.0 and 3e0 are whole in value but not in form. The
  // page's own JSON.stringify writes neither, so they are sent as raw text.
  for (const char* args : {"{\"count\": 3.0}", "{\"count\": 3e0}"}) {
    auto r = test::run_js(view_, std::string("const r = await fetch('corvane-ipc://localhost/', "
                                             "{method: 'POST', body: JSON.stringify([["
                                             "'set_unread_count', '") +
                                     args + "']])}); return (await r.json())[0].error;");
    ASSERT_TRUE(r) << args;
    EXPECT_NE(r->find("count"), std::string::npos) << args << " -> " << *r;
  }
  EXPECT_EQ(main()->title().value(), "Corvane");
  EXPECT_EQ(
      outcome_of(view_, "corvane.invoke('notify_desktop', {title: 'x'})").rfind("rejected", 0), 0u);
}

TEST_F(BridgeE2E, ServicePagesMayQueryButNotDriveTheWindow) {
  open("/inbox", "inbox");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('window:is_visible')"), "resolved: true");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('app:name')"), "resolved: \"Corvane\"");
  for (const char* refused :
       {"window:hide", "window:close", "window:set_title", "updater:check", "no_such_command"}) {
    auto outcome = outcome_of(view_, std::string("corvane.invoke('") + refused + "')");
    EXPECT_NE(outcome.find("not allowed"), std::string::npos) << refused << " -> " << outcome;
  }
  EXPECT_TRUE(main()->is_visible().value());
}

TEST_F(BridgeE2E, NotificationsReachTheBusWhileTheWindowIsHidden) {
  open("/inbox", "inbox");
  ASSERT_TRUE(main()->hide().ok());
  const auto before = notifications_->shown().size();
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('notify_desktop', {title: '  Hello\\n ', body: "
                              "'a\\tb ' + 'x'.repeat(600)})"),
            "resolved: null");
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 1; }, 5000));
  const auto& shown = notifications_->shown().back();
  EXPECT_EQ(shown.summary, "Hello");
  EXPECT_EQ(shown.body, "ab " + std::string(497, 'x'));
  EXPECT_EQ(shown.app_name, "Corvane");

  EXPECT_EQ(test::run_js(view_, "new Notification('Standard', {body: 'from the page'}); "
                                "return Notification.permission;"),
            "\"granted\"");
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 2; }, 5000));
  EXPECT_EQ(notifications_->shown().back().summary, "Standard");
  EXPECT_EQ(notifications_->shown().back().body, "from the page");
  ASSERT_TRUE(main()->show().ok());
}

TEST_F(BridgeE2E, AnIframeOfAnotherOriginCanCallNothing) {
  open("/frame", "frame");
  ASSERT_TRUE(pump_until([&] {
    return test::run_js(view_, "return outcomes.length;") == std::optional<std::string>("1");
  }));
  auto outcome = test::run_js(view_, "return outcomes[0].rejected || 'resolved';");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->find("not allowed"), std::string::npos) << *outcome;
  EXPECT_EQ(main()->title().value(), "Corvane");
}

TEST_F(BridgeE2E, APopUpCanCallNothing) {
  open("/inbox", "inbox");
  // A blank pop-up shares its opener's origin; only its window tells it apart.
  auto outcome = test::run_js(view_, R"(
    const popup = window.open("about:blank");
    const r = await popup.fetch("corvane-ipc://localhost/", {
      method: "POST", body: JSON.stringify([["set_unread_count", '{"count": 5}']])});
    const text = await r.text();
    popup.close();
    return text;)");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->find("not allowed"), std::string::npos) << *outcome;
  EXPECT_EQ(main()->title().value(), "Corvane");
}

// The offline page is served at the asset origin; a page there is a built-in page,
// which may call the client's own commands but nothing the permission set grants
// only to the main window.
TEST_F(BridgeE2E, TheAssetOriginServesTheBuiltInPage) {
  auto allow = [](const url::Url&) { return true; };
  shell::WindowOptions options{.label = "assets",
                               .url = *url::Url::parse("corvane-asset://localhost/index.html"),
                               .title = "Assets",
                               .inner_size = {420, 600},
                               .min_inner_size = {},
                               .resizable = true,
                               .on_navigation = allow,
                               .on_new_window = allow,
                               .top_frame_filters = {},
                               .on_quit_key = {}};
  auto window = client_->app().create_window(options);
  ASSERT_TRUE(window.ok());
  WebKitWebView* view = test::view_of(test::toplevel_titled("Assets"));
  ASSERT_TRUE(pump_until([&] { return test::page_loaded(view, "Corvane"); }));
  EXPECT_EQ(outcome_of(view, "corvane.invoke('set_unread_count', {count: 3})"), "resolved: null");
  EXPECT_EQ(window.value()->title().value(), "(3) Corvane");
  EXPECT_NE(outcome_of(view, "corvane.invoke('window:is_visible')").find("not allowed"),
            std::string::npos);
  EXPECT_EQ(main()->title().value(), "Corvane");
  gtk_widget_destroy(GTK_WIDGET(test::toplevel_titled("(3) Corvane")));
}

} // namespace
} // namespace corvane::app

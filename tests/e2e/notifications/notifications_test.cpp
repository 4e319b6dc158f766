// Desktop notifications on a real session bus, from a page of the service to the test
// server: the application's identity with each, and page text that a server reading
// markup shows as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/config.hpp"
#include "tests/support/bus_peer.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/notification_server.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

// Markup a server would read: formatting, a link, an image, an entity, a stray ">".
constexpr const char* kBody = R"(Tom & Jerry <b>bold</b> <a href="https://example.com/">link</a> )"
                              R"(<img src="x.png"> &amp; 1 > 0)";
constexpr const char* kEscaped =
    R"(Tom &amp; Jerry &lt;b&gt;bold&lt;/b&gt; &lt;a href="https://example.com/"&gt;link&lt;/a&gt; )"
    R"(&lt;img src="x.png"&gt; &amp;amp; 1 &gt; 0)";
// The summary is plain text for every server.
constexpr const char* kTitle = "Tom & <Jerry>";

// notify_desktop and the page's own Notification, sent together (both wait for the
// server's capabilities), then one more once the answer is known.
void expect_notifications(const std::vector<std::string>& capabilities, const std::string& body) {
  Service service;
  ASSERT_TRUE(service.ready());
  NotificationServer server(capabilities);
  ASSERT_TRUE(server.ready());
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->open("/inbox", "inbox"));
  ASSERT_TRUE(client->main()->hide().ok()); // so that notify_desktop shows

  const std::string text =
      std::string("const body = ") + '`' + kBody + "`, title = `" + kTitle + "`;";
  ASSERT_TRUE(run_js(client->view(), text + R"js(
    const shown = corvane.invoke("notify_desktop", {title, body});
    new Notification(title, {body});
    await shown;
    return true;)js"));
  ASSERT_TRUE(pump_until([&] { return server.shown().size() == 2; }, 5000));
  ASSERT_TRUE(run_js(client->view(), text + R"js(
    await corvane.invoke("notify_desktop", {title, body});
    return true;)js"));
  ASSERT_TRUE(pump_until([&] { return server.shown().size() == 3; }, 5000));

  for (const ShownNotification& shown : server.shown()) {
    EXPECT_EQ(shown.app_name, "Corvane");
    EXPECT_EQ(shown.app_icon, config::kBuild.app_id);
    EXPECT_EQ(shown.desktop_entry, config::kBuild.app_id);
    EXPECT_EQ(shown.summary, kTitle);
    EXPECT_EQ(shown.body, body);
    EXPECT_TRUE(shown.actions.empty());
  }
  EXPECT_EQ(server.capability_requests(), 1);
}

// The suite's bus can start none of this machine's services: one that it did start (a
// notification daemon, on the first call to its name) would keep the name that the
// tests' own server needs.
TEST(TestBus, CanStartNoService) {
  g_autoptr(GDBusConnection) bus = private_session_bus();
  ASSERT_NE(bus, nullptr);
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_autofree const char** names = nullptr;
  g_variant_get(reply, "(^a&s)", &names);
  std::string startable;
  for (const char** name = names; *name; ++name)
    if (g_strcmp0(*name, "org.freedesktop.DBus") != 0) startable += std::string(" ") + *name;
  EXPECT_EQ(startable, "") << "this bus can start services of this machine; run the e2e "
                              "tests on a bus made with tests/dbus/session.conf";
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
}

TEST(NotificationIdentity, ServerReadsBodyMarkup) {
  expect_notifications({"body", "body-markup", "persistence"}, kEscaped);
}

TEST(NotificationIdentity, ServerShowsPlainBodies) {
  expect_notifications({"body", "persistence"}, kBody);
}

// Another server takes the name (the desktop's daemon restarts, or the user switches
// daemons): what the last one said of itself no longer holds, and the new owner is
// asked before it is sent anything.
TEST(NotificationServerReplaced, EachNewOwnerIsAskedAgain) {
  Service service;
  ASSERT_TRUE(service.ready());
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->open("/inbox", "inbox"));
  ASSERT_TRUE(client->main()->hide().ok());

  struct Step {
    std::vector<std::string> capabilities;
    const char* body;
  };
  const Step steps[] = {
      {{"body", "body-markup"}, "a &lt;b&gt;"},
      {{"body"}, "a <b>"},
      {{"body", "body-markup"}, "a &lt;b&gt;"},
  };
  std::vector<std::unique_ptr<NotificationServer>> servers;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.body);
    servers.push_back(std::make_unique<NotificationServer>(step.capabilities));
    NotificationServer& server = *servers.back();
    ASSERT_TRUE(server.ready());
    // The first is asked with the first notification, each later one once it owns the name.
    if (servers.size() > 1) {
      ASSERT_TRUE(pump_until([&] { return server.capability_requests() == 1; }, 5000))
          << "the new server was never asked";
    }
    ASSERT_EQ(run_js(client->view(), R"js(
        await corvane.invoke("notify_desktop", {title: "t", body: "a <b>"});
        return true;)js"),
              "true");
    ASSERT_TRUE(pump_until([&] { return server.shown().size() == 1; }, 5000));
    EXPECT_EQ(server.shown()[0].body, step.body);
    EXPECT_EQ(server.capability_requests(), 1);
  }
}

} // namespace
} // namespace corvane::test

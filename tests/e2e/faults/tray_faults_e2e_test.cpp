// The tray when the desktop's StatusNotifierWatcher is missing, and when it goes away
// and comes back (a panel that restarts): the client runs on without one, and its item
// registers again with the next, showing what changed meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

namespace corvane::test {
namespace {

std::string item_prefix() {
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
}

std::string tooltip_of(const std::string& item) {
  g_autoptr(GVariant) tip =
      bus_property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  if (!tip) return "no tooltip";
  const char* title = nullptr;
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  return title;
}

bool set_unread(GtkClient& client, int count) {
  return run_js(client.view(), "return await corvane.invoke('set_unread_count', {count: " +
                                   std::to_string(count) + "});") == "null";
}

TEST(TrayFaults, WithoutAWatcherAndAcrossARestartOfItTheItemRegistersAgain) {
  Service service;
  ASSERT_TRUE(service.ready());
  // No watcher on the bus: the client starts and serves its page all the same.
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->open("/inbox", "inbox"));
  EXPECT_TRUE(set_unread(*client, 3));
  EXPECT_EQ(client->main()->title().value(), "(3) Corvane");

  std::string item;
  {
    SniWatcher first;
    ASSERT_TRUE(first.ready());
    item = first.wait_for_item(item_prefix());
    ASSERT_FALSE(item.empty()) << "the item never registered with a watcher that came later";
    EXPECT_EQ(tooltip_of(item), "Corvane \u2014 3 unread");
  } // the watcher goes away, as a panel that crashes

  // Meanwhile the page goes on, and the unread count changes.
  pump_for(500);
  EXPECT_TRUE(set_unread(*client, 5));
  EXPECT_TRUE(client->open("/chat", "chat"));
  EXPECT_EQ(client->main()->title().value(), "(5) Corvane");

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    SniWatcher again;
    ASSERT_TRUE(again.ready());
    EXPECT_EQ(again.wait_for_item(item_prefix()), item) << "the item did not register again";
    EXPECT_EQ(again.registered().size(), 1u);
    EXPECT_EQ(tooltip_of(item), "Corvane \u2014 5 unread");
  }
  EXPECT_EQ(run_js(client->view(), "return await corvane.invoke('app:name');"), "\"Corvane\"");
}

} // namespace
} // namespace corvane::test

// `set_unread_count` through the dispatcher: the title, the tray tooltip and the
// overlay, in this order, each attempted whatever happened to the one before.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "desktop/unread.hpp"
#include "tests/integration/bridge/harness.hpp"

namespace corvane::app::test {
namespace {

struct StepsCase {
  const char* what;
  std::uint32_t count;
  std::set<std::string> failing;
  std::vector<std::string> requests;
};

TEST(UnreadCount, TitleTooltipOverlayInOrderWithFailuresIgnored) {
  const StepsCase cases[] = {
      {"a count in digits",
       7,
       {},
       {"main.set_title (7) Corvane", "tray.set_tooltip Corvane \u2014 7 unread",
        "main.set_overlay_icon 16x16"}},
      {"99 is the last count in digits",
       99,
       {},
       {"main.set_title (99) Corvane", "tray.set_tooltip Corvane \u2014 99 unread",
        "main.set_overlay_icon 16x16"}},
      {"100 and more read 99+",
       100,
       {},
       {"main.set_title (99+) Corvane", "tray.set_tooltip Corvane \u2014 99+ unread",
        "main.set_overlay_icon 16x16"}},
      {"the largest count",
       4294967295,
       {},
       {"main.set_title (99+) Corvane", "tray.set_tooltip Corvane \u2014 99+ unread",
        "main.set_overlay_icon 16x16"}},
      {"zero restores both texts and removes the badge",
       0,
       {},
       {"main.set_title Corvane", "tray.set_tooltip Corvane", "main.set_overlay_icon none"}},
      {"a refused title",
       3,
       {"main.set_title (3) Corvane"},
       {"main.set_title (3) Corvane", "tray.set_tooltip Corvane \u2014 3 unread",
        "main.set_overlay_icon 16x16"}},
      {"a refused tooltip",
       3,
       {"tray.set_tooltip Corvane \u2014 3 unread"},
       {"main.set_title (3) Corvane", "tray.set_tooltip Corvane \u2014 3 unread",
        "main.set_overlay_icon 16x16"}},
      {"a refused overlay",
       3,
       {"main.set_overlay_icon 16x16"},
       {"main.set_title (3) Corvane", "tray.set_tooltip Corvane \u2014 3 unread",
        "main.set_overlay_icon 16x16"}},
      {"all three refused",
       0,
       {"main.set_title Corvane", "tray.set_tooltip Corvane", "main.set_overlay_icon none"},
       {"main.set_title Corvane", "tray.set_tooltip Corvane", "main.set_overlay_icon none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    client.rt->failing = c.failing;
    const std::string args = "{\"count\": " + std::to_string(c.count) + "}";
    EXPECT_EQ(answer_of(client.call("set_unread_count", args)), "null");
    EXPECT_EQ(client.take_log(), c.requests);
  }
}

TEST(UnreadCount, WithoutATrayIconTheOtherStepsStillRun) {
  Client client(Tray::none);
  ASSERT_EQ(client.rt->tray("corvane-tray"), nullptr);
  EXPECT_EQ(answer_of(client.call("set_unread_count", R"({"count": 5})")), "null");
  EXPECT_EQ(client.take_log(), (std::vector<std::string>{"main.set_title (5) Corvane",
                                                         "main.set_overlay_icon 16x16"}));
  client.rt->failing = {"main.set_title Corvane"};
  EXPECT_EQ(answer_of(client.call("set_unread_count", R"({"count": 0})")), "null");
  EXPECT_EQ(client.take_log(),
            (std::vector<std::string>{"main.set_title Corvane", "main.set_overlay_icon none"}));
}

TEST(UnreadCount, ZeroRemovesTheBadgeAndACountPutsItBack) {
  Client client;
  auto* main = client.main();
  auto* tray = client.rt->tray("corvane-tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(main->overlay()); // the look at start
  EXPECT_EQ(tray->tooltip(), "Corvane");

  ASSERT_TRUE(client.call("set_unread_count", R"({"count": 5})").ok());
  ASSERT_TRUE(main->overlay());
  EXPECT_EQ(main->title().value(), "(5) Corvane");
  EXPECT_EQ(tray->tooltip(), "Corvane \u2014 5 unread");

  for (int i = 0; i < 2; ++i) { // repeated zeros change nothing further
    ASSERT_TRUE(client.call("set_unread_count", R"({"count": 0})").ok());
    EXPECT_FALSE(main->overlay());
    EXPECT_EQ(main->title().value(), "Corvane");
    EXPECT_EQ(tray->tooltip(), "Corvane");
  }

  ASSERT_TRUE(client.call("set_unread_count", R"({"count": 5})").ok());
  EXPECT_TRUE(main->overlay());
  EXPECT_EQ(main->title().value(), "(5) Corvane");
}

TEST(UnreadCount, TheBadgeIsTheSameForEveryCount) {
  Client client;
  const corvane::RgbaImage expected = desktop::unread_badge();
  for (std::uint32_t count : {1u, 42u, 1000u, 4294967295u}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(client.call("set_unread_count", "{\"count\": " + std::to_string(count) + "}").ok());
    ASSERT_TRUE(client.main()->overlay());
    EXPECT_EQ(*client.main()->overlay(), expected);
  }
}

TEST(UnreadCount, BadCountsAreRejectedAndChangeNothing) {
  const char* bad[] = {
      R"({"count": -1})",   R"({"count": 4294967296})",
      R"({"count": 2.5})",  R"({"count": 3.0})",
      R"({"count": 3e0})",  R"({"count": "3"})",
      R"({"count": null})", R"({"count": true})",
      R"({"count": [3]})",  R"({})",
      R"({"Count": 3})",    R"({"count": 3, "count": 4})",
  };
  Client client;
  ASSERT_TRUE(client.call("set_unread_count", R"({"count": 2})").ok());
  client.take_log();
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    const std::string answer = answer_of(client.call("set_unread_count", args));
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"count\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("set_unread_count"), std::string::npos) << answer;
    EXPECT_EQ(client.take_log(), std::vector<std::string>{});
  }
  EXPECT_EQ(client.main()->title().value(), "(2) Corvane");
}

TEST(UnreadCount, ArgumentsThatAreNotAnObjectAreRejected) {
  Client client;
  for (const char* args : {"", "3", "[]", "null", R"({"count": 3)", R"("{\"count\": 3}")"}) {
    SCOPED_TRACE(args);
    EXPECT_FALSE(client.call("set_unread_count", args).ok());
    EXPECT_EQ(client.take_log(), std::vector<std::string>{});
  }
}

TEST(UnreadCount, TheEdgesOfTheRangeAndOtherKeysAreAccepted) {
  Client client;
  EXPECT_EQ(answer_of(client.call("set_unread_count", R"({"count": 4294967295})")), "null");
  EXPECT_EQ(client.main()->title().value(), "(99+) Corvane");
  EXPECT_EQ(answer_of(client.call("set_unread_count", R"({"count": 0, "extra": [1, {}]})")),
            "null");
  EXPECT_EQ(client.main()->title().value(), "Corvane");
}

} // namespace
} // namespace corvane::app::test

// `notify_desktop` through the dispatcher: dropped only while the user looks at the
// main window, cleaned texts otherwise, and null for the page in every case.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/integration/bridge/harness.hpp"

namespace corvane::app::test {
namespace {

constexpr const char* kShown = "show_notification Hello | world";

struct FocusCase {
  const char* what;
  bool focused;
  bool visible;
  std::set<std::string> failing;
  bool shown;
};

TEST(NotifyDesktop, DroppedOnlyWhenFocusedAndVisible) {
  const FocusCase cases[] = {
      {"focused and visible", true, true, {}, false},
      {"visible, not focused", false, true, {}, true},
      {"focused, not visible", true, false, {}, true},
      {"hidden in the tray", false, false, {}, true},
      {"a failed focus query counts as not focused", true, true, {"main.is_focused"}, true},
      {"a failed visibility query lets it through", true, true, {"main.is_visible"}, true},
      {"both queries failed", true, true, {"main.is_focused", "main.is_visible"}, true},
      {"a failed visibility query on an unfocused window", false, true, {"main.is_visible"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    client.main()->focused = c.focused;
    client.main()->visible = c.visible;
    client.rt->failing = c.failing;
    EXPECT_EQ(answer_of(client.call("notify_desktop", R"({"title": "Hello", "body": "world"})")),
              "null");
    EXPECT_EQ(client.take_log(),
              c.shown ? std::vector<std::string>{kShown} : std::vector<std::string>{});
  }
}

TEST(NotifyDesktop, AMinimisedWindowGetsTheNotification) {
  Client client;
  ASSERT_TRUE(client.main()->hide().ok()); // what the close button does
  client.take_log();
  EXPECT_EQ(answer_of(client.call("notify_desktop", R"({"title": "Hello", "body": "world"})")),
            "null");
  EXPECT_EQ(client.take_log(), std::vector<std::string>{kShown});
}

struct TextCase {
  const char* what;
  const char* args;
  std::vector<std::string> requests;
};

TEST(NotifyDesktop, TheDesktopGetsCleanedTextsOrNothing) {
  const std::string body600(600, 'y');
  const std::string body_args = R"({"title": "Hi", "body": ")" + body600 + "\"}";
  const TextCase cases[] = {
      {"controls and spaces around the title",
       R"({"title": "  Hello\n ", "body": "a\tb"})",
       {"show_notification Hello | ab"}},
      {"non-breaking spaces trimmed at the ends only",
       R"({"title": "\u00a0a\u00a0b\u00a0", "body": "x"})",
       {"show_notification a\u00a0b | x"}},
      {"a body of spaces and controls shows nothing",
       R"({"title": "Hi", "body": " \u0001\t "})",
       {}},
      {"empty texts show nothing", R"({"title": "", "body": ""})", {}},
      {"a body cut to 500",
       body_args.c_str(),
       {"show_notification Hi | " + body600.substr(0, 500)}},
      {"other keys are ignored",
       R"({"title": "Hi", "body": "x", "icon": "/evil.png"})",
       {"show_notification Hi | x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    client.main()->focused = false;
    EXPECT_EQ(answer_of(client.call("notify_desktop", c.args)), "null");
    EXPECT_EQ(client.take_log(), c.requests);
  }
}

TEST(NotifyDesktop, ARefusedNotificationStillAnswersNull) {
  Client client;
  client.main()->focused = false;
  client.rt->failing = {kShown};
  EXPECT_EQ(answer_of(client.call("notify_desktop", R"({"title": "Hello", "body": "world"})")),
            "null");
  EXPECT_EQ(client.take_log(), std::vector<std::string>{kShown});
}

TEST(NotifyDesktop, BadArgumentsShowNothing) {
  struct Case {
    const char* args;
    const char* key;
  };
  const Case cases[] = {
      {R"({"title": "x"})", "body"},
      {R"({"body": "x"})", "title"},
      {R"({"title": 1, "body": "x"})", "title"},
      {R"({"title": "x", "body": null})", "body"},
      {R"({"title": ["x"], "body": "x"})", "title"},
      {R"({"title": "x", "body": "y", "body": "z"})", "body"},
  };
  Client client;
  client.main()->focused = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string answer = answer_of(client.call("notify_desktop", c.args));
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(std::string("\"") + c.key + "\""), std::string::npos) << answer;
    EXPECT_EQ(client.take_log(), std::vector<std::string>{});
  }
}

// The page's standard Notification constructor goes straight to the facility: no
// focus test and no cleaning, as for any notification the page raises itself.
TEST(NotifyDesktop, ThePageNotificationGoesStraightToTheFacility) {
  Client client; // focused and visible
  EXPECT_EQ(answer_of(client.call("notification:show", R"({"title": " T ", "body": "b"})")),
            "null");
  EXPECT_EQ(client.take_log(), std::vector<std::string>{"show_notification  T  | b"});
  EXPECT_EQ(answer_of(client.call("notification:permission_state", "{}")), "\"granted\"");
  EXPECT_EQ(answer_of(client.call("notification:request_permission", "{}")), "\"granted\"");
}

// Their texts are bounded all the same, counted in scalar values: a page cannot hand
// the desktop a text of any size.
TEST(NotifyDesktop, ThePageNotificationsTextsAreBounded) {
  Client client;
  std::string title, body;
  for (int i = 0; i < 1030; ++i)
    title += "\U0001F600";
  const std::string args =
      R"({"title": ")" + title + R"(", "body": ")" + std::string(70000, 'b') + "\"}";
  EXPECT_EQ(answer_of(client.call("notification:show", args)), "null");
  std::string shown_title;
  for (int i = 0; i < 1024; ++i)
    shown_title += "\U0001F600";
  EXPECT_EQ(client.take_log(), std::vector<std::string>{"show_notification " + shown_title + " | " +
                                                        std::string(65536, 'b')});
}

} // namespace
} // namespace corvane::app::test

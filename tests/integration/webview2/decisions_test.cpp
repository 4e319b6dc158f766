// The web view's own decisions, headless: what the engine's events and the bridge's
// messages come to before any policy callback runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/windows/webview_bridge.hpp"
#include "shell/windows/webview_decisions.hpp"

namespace corvane::shell::windows {
namespace {

// The id is one to sixteen digits from the very start of the text, then a space. Whatever follows
// is the batch, passed on unparsed, so "42 " yields an empty one.
TEST(BridgeMessage, IdThenBatchOrNothing) {
  struct Case {
    std::string text;
    // Both are set or neither is. A case without an id expects the whole message to be refused.
    std::optional<std::string> id, batch;
  } cases[] = {
      {"1 [[\"a\",\"{}\"]]", "1", "[[\"a\",\"{}\"]]"},
      {"42 ", "42", ""}, // the batch decides whether it is one
      {"1234567890123456 []", "1234567890123456", "[]"},
      {"12345678901234567 []", {}, {}}, // longer than any id the script makes
      {" 1 []", {}, {}},
      {"1a []", {}, {}},
      {"-1 []", {}, {}},
      {"* []", {}, {}}, // the client's own form, never the page's
      {"[]", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    auto message = read_bridge_message(c.text);
    // Must stop the test on a mismatch, because the lines below read the expected values without
    // checking them.
    ASSERT_EQ(message.has_value(), c.id.has_value()) << c.text;
    if (!message) continue;
    EXPECT_EQ(message->id, *c.id) << c.text;
    EXPECT_EQ(message->batch, *c.batch) << c.text;
  }
}

// The gesture decides for mailto: without one it is refused, with one the policy is asked. Schemes
// compare without regard to case, and both a custom scheme and file: go to the policy even without
// a gesture.
TEST(FrameNavigation, SchemesAndGestures) {
  struct Case {
    const char* uri;
    bool gesture;
    FrameNavigation expected;
  } cases[] = {
      {"https://www.example.org/embed", false, FrameNavigation::allow},
      {"HTTP://www.example.org/", false, FrameNavigation::allow},
      {"data:text/html,hi", false, FrameNavigation::allow},
      {"about:srcdoc", false, FrameNavigation::allow},
      {"MAILTO:a@example.org", false, FrameNavigation::refuse},
      {"tel:+100", false, FrameNavigation::refuse},
      {"mailto:a@example.org", true, FrameNavigation::ask_policy},
      {"corvane://chat", false, FrameNavigation::ask_policy},
      {"file:///C:/Windows/win.ini", false, FrameNavigation::ask_policy},
  };
  for (const auto& c : cases) {
    auto url = url::Url::parse(c.uri);
    ASSERT_TRUE(url) << c.uri;
    EXPECT_EQ(frame_navigation(*url, c.gesture), c.expected) << c.uri;
  }
}

// An extra modifier makes it another key: Ctrl+R reloads, but Ctrl+Shift+R and Ctrl+F5 do nothing.
// Letters use their capital's character code as the virtual key.
TEST(Shortcut, KeysWithTheirModifiersOnly) {
  struct Case {
    unsigned key;
    bool ctrl, shift, alt;
    Shortcut expected;
  } cases[] = {
      {VK_F5, false, false, false, Shortcut::reload}, {VK_F5, true, false, false, Shortcut::none},
      {'R', true, false, false, Shortcut::reload},    {'R', false, false, false, Shortcut::none},
      {'R', true, true, false, Shortcut::none},       {'Q', true, false, false, Shortcut::quit},
      {'Q', true, false, true, Shortcut::none},       {'W', true, false, false, Shortcut::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shortcut(c.key, c.ctrl, c.shift, c.alt), c.expected) << c.key;
}

} // namespace
} // namespace corvane::shell::windows

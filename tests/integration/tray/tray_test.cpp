// The tray on the headless runtime: what set-up creates, and what each click and
// menu choice does to the main window and the process.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/setup.hpp"
#include "app/startup.hpp"
#include "assets/assets.hpp"
#include "desktop/show_unread.hpp"
#include "desktop/tray.hpp"
#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/support/mock_client.hpp"

namespace corvane::desktop {
namespace {

using shell::MenuEntry;
using shell::PointerButton;
using shell::TrayEvent;
using shell::mock::MockRuntime;
using Strings = std::vector<std::string>;

constexpr std::string_view kOrigin = "https://app.corvane.example:8443";

const Strings kBringToFront{"main.unminimize", "main.show", "main.set_focus"};

// The client as start-up builds it, with set-up run on the first turn of the loop.
class Tray : public testing::Test, public test::MockClient {
protected:
  Tray() : MockClient({"corvane"}, kOrigin) {}

  // Runs set-up and the loop until idle; the main window then shows the origin.
  void start() {
    ASSERT_EQ(built->run(), MockRuntime::kIdle);
    ASSERT_TRUE(setup_result && setup_result->ok());
    ASSERT_NE(tray(), nullptr);
    ASSERT_NE(main(), nullptr);
  }

  // Closes the main window as the user would: it only hides.
  void hide_main() {
    ASSERT_FALSE(main()->fire_close_request());
    main()->minimized = true;
    ASSERT_FALSE(main()->visible);
  }

  Strings log_after(std::size_t mark) const {
    return Strings(rt->log.begin() + mark, rt->log.end());
  }

  shell::mock::MockTray* tray() const { return rt->tray(kTrayIconId); }
};

TEST_F(Tray, SetupCreatesTheIconBeforeTheMainWindow) {
  start();
  const auto created = std::find(rt->log.begin(), rt->log.end(), "tray.create corvane-tray");
  const auto window = std::find_if(rt->log.begin(), rt->log.end(), [](const auto& l) {
    return l.rfind("create_window main", 0) == 0;
  });
  ASSERT_NE(created, rt->log.end());
  EXPECT_LT(created, window);
  EXPECT_EQ(built->app().tray_by_id("corvane-tray").get(), tray());

  const auto& o = tray()->options();
  EXPECT_EQ(o.tooltip, "Corvane");
  EXPECT_FALSE(o.show_menu_on_left_click);
  const std::vector<MenuEntry> menu{MenuEntry::item("open", "Open Corvane"),
                                    MenuEntry::separator(),
                                    MenuEntry::item("inbox", "Inbox"),
                                    MenuEntry::item("chat", "Chat"),
                                    MenuEntry::separator(),
                                    MenuEntry::item("quit", "Quit Corvane")};
  EXPECT_EQ(o.menu, menu);
  EXPECT_EQ(o.icon.width, 32u);
  EXPECT_EQ(o.icon.height, 32u);
  EXPECT_EQ(o.icon, assets::decode_png(assets::tray_png()).value());
}

TEST_F(Tray, OnlyTheReleaseOfTheLeftButtonShowsTheWindow) {
  struct Case {
    TrayEvent::Kind kind;
    PointerButton button;
    Strings requests;
  };
  const Strings show = kBringToFront;
  const Case cases[] = {
      {TrayEvent::Kind::press, PointerButton::left, {}},
      {TrayEvent::Kind::release, PointerButton::left, show},
      {TrayEvent::Kind::double_click, PointerButton::left, {}},
      {TrayEvent::Kind::press, PointerButton::right, {}},
      {TrayEvent::Kind::release, PointerButton::right, {"tray.show_menu"}}, // the menu, no window
      {TrayEvent::Kind::double_click, PointerButton::right, {}},
      {TrayEvent::Kind::press, PointerButton::middle, {}},
      {TrayEvent::Kind::release, PointerButton::middle, {}},
      {TrayEvent::Kind::double_click, PointerButton::middle, {}},
  };
  start();
  for (const auto& c : cases) {
    hide_main();
    const auto mark = rt->log.size();
    tray()->fire({c.kind, c.button, {10, 20}});
    EXPECT_EQ(log_after(mark), c.requests)
        << static_cast<int>(c.kind) << " " << static_cast<int>(c.button);
    const bool shown = !c.requests.empty() && c.requests != Strings{"tray.show_menu"};
    EXPECT_EQ(main()->visible && !main()->minimized && main()->focused, shown);
  }
}

TEST_F(Tray, MenuChoicesActByExactId) {
  struct Case {
    std::string_view id;
    Strings requests;
  };
  const auto routed = [](std::string_view path) {
    Strings r{"main.navigate https://app.corvane.example:8443" + std::string(path)};
    r.insert(r.end(), kBringToFront.begin(), kBringToFront.end());
    return r;
  };
  const Case cases[] = {
      {"open", kBringToFront},
      {"inbox", routed("/inbox")},
      {"chat", routed("/chat")},
      {"Open", {}},
      {"INBOX", {}},
      {"chat ", {}},
      {"", {}},
      {"quit\n", {}},
      {"settings", {}},
  };
  start();
  for (const auto& c : cases) {
    hide_main();
    const auto mark = rt->log.size();
    tray()->choose(c.id);
    EXPECT_EQ(log_after(mark), c.requests) << "'" << c.id << "'";
  }
  EXPECT_FALSE(quit->load());
  EXPECT_FALSE(rt->exit_status);
}

TEST_F(Tray, InboxAndChatLoadTheirPageInTheHiddenWindow) {
  start();
  for (std::string_view id : {"inbox", "chat"}) {
    hide_main();
    tray()->choose(id);
    rt->run_until_idle(); // the load asks the navigation callback, which lets it go on
    ASSERT_TRUE(main()->current_url());
    EXPECT_EQ(main()->current_url()->href(), "https://app.corvane.example:8443/" + std::string(id));
    EXPECT_TRUE(main()->visible && main()->focused && !main()->minimized);
  }
  // "Open Corvane" brings the window back on the page it showed.
  hide_main();
  tray()->choose("open");
  rt->run_until_idle();
  EXPECT_EQ(main()->current_url()->href(), "https://app.corvane.example:8443/chat");
  EXPECT_TRUE(main()->visible);
}

TEST_F(Tray, QuitSetsTheFlagAndEndsTheRunWithZero) {
  rt->idle_steps.push_back([this] {
    hide_main();
    tray()->choose("quit");
    EXPECT_TRUE(quit->load()); // set before the exit request
    EXPECT_EQ(rt->log.back(), "request_exit 0");
  });
  EXPECT_EQ(built->run(), 0);
  EXPECT_EQ(exit_log, Strings{"exit hook"});
  EXPECT_FALSE(rt->ended_status);
  // The window no longer hides on close.
  EXPECT_TRUE(main()->fire_close_request());
  EXPECT_EQ(built->app().get_window("main"), nullptr);
}

TEST_F(Tray, QuitEndsTheProcessWithZeroWhenTheLoopCannotBeReached) {
  start();
  rt->loop_reachable = false;
  tray()->choose("quit");
  EXPECT_TRUE(quit->load());
  EXPECT_EQ(exit_log, Strings{"exit hook"});
  EXPECT_EQ(rt->ended_status, 0);
}

TEST_F(Tray, TheTooltipFollowsTheUnreadCount) {
  start();
  show_unread_count(built->app(), *main(), 7);
  EXPECT_EQ(tray()->tooltip(), "Corvane \u2014 7 unread");
  show_unread_count(built->app(), *main(), 0);
  EXPECT_EQ(tray()->tooltip(), "Corvane");
}

TEST_F(Tray, ARefusedIconEndsSetupBeforeAnyWindow) {
  rt->failing.insert("tray.create corvane-tray");
  built->run();
  ASSERT_TRUE(setup_result);
  EXPECT_FALSE(setup_result->ok());
  EXPECT_EQ(main(), nullptr);
  EXPECT_EQ(built->app().tray_by_id("corvane-tray"), nullptr);
}

TEST_F(Tray, AnImageThatDoesNotDecodeIsAnErrorAndCreatesNoIcon) {
  const auto png = assets::tray_png();
  const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  const std::vector<std::uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a'};
  for (const auto& bytes : {std::vector<std::uint8_t>{}, truncated, not_png}) {
    auto made = create_tray(built->app(), origin(), quit, bytes);
    EXPECT_FALSE(made.ok()) << bytes.size();
  }
  EXPECT_EQ(std::count(rt->log.begin(), rt->log.end(), "tray.create corvane-tray"), 0);
}

// Clicks that arrive before set-up has built the main window find nothing to show.
TEST_F(Tray, ClicksBeforeTheMainWindowDoNothing) {
  ASSERT_TRUE(create_tray(built->app(), origin(), quit).ok());
  const auto mark = rt->log.size();
  tray()->fire({TrayEvent::Kind::release, PointerButton::left, {}});
  for (std::string_view id : {"open", "inbox", "chat"})
    tray()->choose(id);
  EXPECT_EQ(log_after(mark), Strings{});
}

} // namespace
} // namespace corvane::desktop

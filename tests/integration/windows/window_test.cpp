// The Win32 window's requests and answers in physical pixels: the setters the window
// geometry needs, full screen and the frame there and back, and a hidden window's answers.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/windows/runtime.hpp"
#include "shell/windows/window.hpp"

namespace corvane::shell::windows {
namespace {

// Each test gets a fresh runtime and a window of its own, made in SetUp, so no position, state or
// handler carries over from one test to the next.
class Win32WindowTest : public ::testing::Test {
protected:
  // A failed ASSERT here is fatal, and GoogleTest then skips the test body, so the tests may use
  // window_ without checking it.
  void SetUp() override {
    auto made = Win32Runtime::create({"com.corvane.test.window", "Corvane"});
    ASSERT_TRUE(made) << made.error().message;
    runtime_ = std::move(made.value());
    WindowOptions options{.label = "main",
                          .url = url::Url::parse("https://app.corvane.example/").value(),
                          .title = "Corvane",
                          .inner_size = {640, 480},
                          .min_inner_size = {420, 300},
                          .resizable = true,
                          .on_navigation = {},
                          .on_new_window = {},
                          .top_frame_filters = {},
                          .on_quit_key = {}};
    auto window = runtime_->create_window(options, {});
    ASSERT_TRUE(window) << window.error().message;
    window_ = window.value();
  }

  // Members are destroyed in reverse order of declaration, so the fixture gives up its share of
  // the window before it destroys the runtime. Keep runtime_ first.
  std::unique_ptr<Win32Runtime> runtime_;
  std::shared_ptr<Window> window_;
};

TEST_F(Win32WindowTest, SettersTakePhysicalPixelsAndEventsReportThem) {
  std::vector<WindowEvent::Kind> seen;
  window_->on_event([&](WindowEvent& event) { seen.push_back(event.kind()); });
  const double scale = window_->scale_factor().value();
  // SetUp asks for 640 by 480 in logical units and the answer is in physical pixels: at a scale of
  // 1.5 this expects 960 by 720. The conversion drops any fraction.
  EXPECT_EQ(window_->inner_size().value(),
            (PhysicalSize{std::uint32_t(640 * scale), std::uint32_t(480 * scale)}));
  ASSERT_TRUE(window_->set_outer_position({40, 50}));
  ASSERT_TRUE(window_->set_inner_size({700, 500}));
  EXPECT_EQ(window_->outer_position().value(), (PhysicalPosition{40, 50}));
  EXPECT_EQ(window_->inner_size().value(), (PhysicalSize{700, 500}));
  // It is enough that each kind was seen once; how many events a setter causes, and in which
  // order, is left open.
  EXPECT_NE(std::find(seen.begin(), seen.end(), WindowEvent::Kind::moved), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WindowEvent::Kind::resized), seen.end());
  ASSERT_TRUE(window_->set_title("(7) Corvane"));
  EXPECT_EQ(window_->title().value(), "(7) Corvane");
}

TEST_F(Win32WindowTest, FullScreenAndTheFrameComeBackAsTheyWere) {
  ASSERT_TRUE(window_->set_outer_position({40, 50}));
  ASSERT_TRUE(window_->set_inner_size({700, 500}));
  ASSERT_TRUE(window_->set_fullscreen(true));
  EXPECT_TRUE(window_->is_fullscreen().value());
  EXPECT_FALSE(window_->is_decorated().value());
  // The window was put at (40, 50), so (0, 0) shows that full screen really moved it and did not
  // just take the frame off.
  EXPECT_EQ(window_->outer_position().value(), (PhysicalPosition{0, 0}));
  ASSERT_TRUE(window_->set_fullscreen(false));
  EXPECT_FALSE(window_->is_fullscreen().value());
  EXPECT_TRUE(window_->is_decorated().value());
  EXPECT_EQ(window_->outer_position().value(), (PhysicalPosition{40, 50}));
  EXPECT_EQ(window_->inner_size().value(), (PhysicalSize{700, 500}));

  // The frame is now switched without full screen, to show that it also works as a setting of its
  // own.
  ASSERT_TRUE(window_->set_decorated(false));
  EXPECT_FALSE(window_->is_decorated().value());
  ASSERT_TRUE(window_->set_decorated(true));
  EXPECT_TRUE(window_->is_decorated().value());
}

// What the window state reads when the client quits from the tray.
TEST_F(Win32WindowTest, AHiddenMaximisedWindowStillSaysSo) {
  ASSERT_TRUE(window_->set_outer_position({40, 50}));
  ASSERT_TRUE(window_->maximize());
  ASSERT_TRUE(window_->hide());
  EXPECT_FALSE(window_->is_visible().value());
  // Hidden and maximised are separate states: hiding must clear the first answer and leave the
  // second.
  EXPECT_TRUE(window_->is_maximized().value());
  EXPECT_FALSE(window_->is_minimized().value());
  // Showing must bring the window back maximised, not at its normal size.
  ASSERT_TRUE(window_->show());
  EXPECT_TRUE(window_->is_visible().value());
  EXPECT_TRUE(window_->is_maximized().value());
}

// A close request that a handler prevents leaves the window; one that goes through
// destroys it, and every request on it then fails instead of reaching a dead handle.
TEST_F(Win32WindowTest, CloseRequestsArePreventedOrDestroyTheWindow) {
  bool prevent = true, destroyed = false;
  window_->on_event([&](WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::close_requested && prevent) event.prevent_close();
    if (event.kind() == WindowEvent::Kind::destroyed) destroyed = true;
  });
  // The search is by class alone, with no title, so it relies on the fixture's window being the
  // one of that class.
  HWND hwnd = FindWindowW(kWindowClass, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // SendMessageW returns only once the window has handled the message, so the flags can be read
  // straight away without running a message loop.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(window_->is_visible().value());
  prevent = false;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(destroyed);
  // This tests the result itself, not its value: after destruction the call must report an error,
  // where "not visible" would be a successful false.
  EXPECT_FALSE(window_->is_visible());
  EXPECT_FALSE(window_->show());
}

} // namespace
} // namespace corvane::shell::windows

// The Win32 runtime's loop, queue and pool, its monitors and its folder, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/windows/runtime.hpp"

namespace corvane::shell::windows {
namespace {

std::unique_ptr<Win32Runtime> make_runtime() {
  auto runtime = Win32Runtime::create({"com.corvane.test.runtime", "Corvane"});
  EXPECT_TRUE(runtime) << runtime.error().message;
  return runtime ? std::move(runtime.value()) : nullptr;
}

// Tasks from many threads run on the loop's thread, each thread's in the order it
// posted them, none lost; the exit status comes back from run().
TEST(Win32Runtime, PostedTasksRunOnTheLoopThreadInOrder) {
  auto runtime = make_runtime();
  ASSERT_TRUE(runtime);
  constexpr int kThreads = 4, kTasks = 2000;
  const DWORD loop_thread = GetCurrentThreadId();
  std::vector<int> last(kThreads, -1);
  std::atomic<int> ran{0};
  bool in_order = true, on_loop = true;
  const int status = runtime->run([&] {
    for (int t = 0; t < kThreads; ++t)
      std::thread([&, t] {
        for (int i = 0; i < kTasks; ++i)
          runtime->post([&, t, i] {
            in_order = in_order && last[t] == i - 1;
            on_loop = on_loop && GetCurrentThreadId() == loop_thread;
            last[t] = i;
            if (++ran == kThreads * kTasks) runtime->request_exit(7);
          });
      }).detach();
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ran, kThreads * kTasks);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(on_loop);
}

// A background task runs off the loop, and its exit request reaches the loop.
TEST(Win32Runtime, SpawnedTasksRunOnThePoolAndMayEndTheLoop) {
  auto runtime = make_runtime();
  ASSERT_TRUE(runtime);
  const DWORD loop_thread = GetCurrentThreadId();
  std::atomic<DWORD> task_thread{0};
  const int status = runtime->run([&] {
    runtime->spawn([&] {
      task_thread = GetCurrentThreadId();
      EXPECT_TRUE(runtime->request_exit(3));
    });
  });
  EXPECT_EQ(status, 3);
  EXPECT_NE(task_thread.load(), 0u);
  EXPECT_NE(task_thread.load(), loop_thread);
}

TEST(Win32Runtime, MonitorsListTheScreenWithItsWorkAreaAndScale) {
  auto runtime = make_runtime();
  ASSERT_TRUE(runtime);
  auto monitors = runtime->monitors();
  ASSERT_TRUE(monitors) << monitors.error().message;
  ASSERT_FALSE(monitors->empty());
  const auto& first = monitors->front();
  EXPECT_EQ(first.bounds.size.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(first.bounds.size.height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_LE(first.work_area.size.height, first.bounds.size.height);
  HDC screen = GetDC(nullptr);
  EXPECT_DOUBLE_EQ(first.scale_factor, GetDeviceCaps(screen, LOGPIXELSX) / 96.0);
  ReleaseDC(nullptr, screen);
}

// Wine registers no toast classes: the toast path ends at their activation, and the
// client's notifications go to the tray's balloon (tests/e2e/windows shows it).
TEST(Toasts, WithoutTheToastClassesThereAreNone) {
  auto toasts = Toasts::open(L"com.corvane.test.runtime", L"Corvane");
  ASSERT_FALSE(toasts);
  // REGDB_E_CLASSNOTREG, 0x80040154
  EXPECT_NE(toasts.error().message.find("2147746132"), std::string::npos) << toasts.error().message;
}

} // namespace
} // namespace corvane::shell::windows

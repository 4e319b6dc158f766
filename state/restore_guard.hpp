// The lock held for the whole of a restore. Notifications only test it, and they may
// be raised by the restore's own moves on the very thread that holds it: try_lock
// from the owning thread must fail, which std::mutex does not promise.
#pragma once

#include <atomic>

namespace corvane::state {

class RestoreGuard {
public:
  void lock() {
    while (held_.test_and_set(std::memory_order_acquire))
      held_.wait(true, std::memory_order_relaxed);
  }
  bool try_lock() { return !held_.test_and_set(std::memory_order_acquire); }
  void unlock() {
    held_.clear(std::memory_order_release);
    held_.notify_one();
  }

private:
  std::atomic_flag held_;
};

} // namespace corvane::state

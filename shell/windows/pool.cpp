/*
 * Worker threads share one queue under a mutex: spawn() appends a task and wakes one sleeper,
 * work() takes from the front, and the destructor empties the queue, wakes every thread and joins
 * it.
 */
#include "shell/windows/pool.hpp"

#include <windows.h>

#include <objbase.h>

namespace corvane::shell::windows {

Pool::Pool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_)
    thread.join();
}

void Pool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void Pool::work() {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) break;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked before the call, so that a long task holds up neither spawn() nor the other
    // threads, and a task may itself spawn another.
    lock.unlock();
    task();
  }
  // Only a CoInitializeEx that succeeded may be balanced here.
  if (com) CoUninitialize();
}

} // namespace corvane::shell::windows

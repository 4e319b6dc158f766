// The background pool: a few threads of its own that sleep until a task comes, each
// with COM initialised for the system's services (toasts) in the multithreaded
// apartment.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::shell::windows {

class Pool {
public:
  explicit Pool(unsigned threads);
  // Lets the running tasks finish; tasks not yet started are dropped.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void spawn(std::function<void()> task);

private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace corvane::shell::windows

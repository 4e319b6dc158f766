// Waiting, in a test's own thread, for something another process does.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace corvane::test {

// Polls `done` every 20 ms until it is true (true) or `limit` has passed (false).
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace corvane::test

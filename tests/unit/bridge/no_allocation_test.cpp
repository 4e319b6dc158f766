// Admission runs on every call a page makes; it must not touch the heap. This
// binary counts every allocation made through operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "gate_fixture.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace corvane::bridge {
namespace {

TEST(NoAllocation, AdmitAndScope) {
  const Gate gate = make_gate();
  std::vector<url::Url> pages;
  for (const char* text :
       {"https://app.corvane.example/inbox?x=1#y", "corvane-asset://localhost/index.html",
        "http://app.corvane.example/", "https://accounts.google.com/", "data:text/html,x"}) {
    pages.push_back(parsed(text));
  }
  const url::Url target = parsed("mailto:someone@example.org");
  const long before = allocations.load();
  for (const url::Url& page : pages) {
    for (std::string_view window : {"main", "popup-1"}) {
      for (std::string_view command : {"set_unread_count", "window:is_focused", "window:hide",
                                       "window_state:save", "no_such_command"}) {
        static_cast<void>(gate.admit({page, window}, command));
      }
    }
  }
  static_cast<void>(gate.in_scope("opener:open_url", target));
  EXPECT_EQ(allocations.load(), before);
}

} // namespace
} // namespace corvane::bridge

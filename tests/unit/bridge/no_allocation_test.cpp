// Admission runs on every call a page makes; it must not touch the heap.
#include <gtest/gtest.h>

#include "tests/support/allocation_counter.hpp"

#include <vector>

#include "gate_fixture.hpp"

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
  const long before = test::allocations();
  for (const url::Url& page : pages) {
    for (std::string_view window : {"main", "popup-1"}) {
      for (std::string_view command : {"set_unread_count", "window:is_focused", "window:hide",
                                       "window_state:save", "no_such_command"}) {
        static_cast<void>(gate.admit({page, window}, command));
      }
    }
  }
  static_cast<void>(gate.in_scope("opener:open_url", target));
  EXPECT_EQ(test::allocations(), before);
}

} // namespace
} // namespace corvane::bridge

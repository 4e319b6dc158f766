// The verdicts run on every navigation and on text from other programs; they must
// not touch the heap.
#include "policy/classify.hpp"
#include "policy/path_test.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include "tests/support/allocation_counter.hpp"

#include <string>
#include <vector>

namespace corvane::policy {
namespace {

TEST(NoAllocation, ClassifyAndSameOrigin) {
  const url::Url origin = parsed("https://app.corvane.example");
  std::vector<url::Url> urls;
  for (const char* text :
       {"about:blank", "mailto:a@corvane.example", "https://app.corvane.example/x",
        "https://user@app.corvane.example/", "https://accounts.google.com/",
        "https://github.com/login/oauth/authorize", "https://twitter.com/home",
        "https://example.org/", "data:text/plain,x"}) {
    urls.push_back(parsed(text));
  }
  const long before = test::allocations();
  for (const url::Url& url : urls) {
    static_cast<void>(same_origin(origin, url));
    static_cast<void>(classify(origin, url, RequestKind::navigation));
    static_cast<void>(classify(origin, url, RequestKind::new_window_request));
  }
  EXPECT_EQ(test::allocations(), before);
}

TEST(NoAllocation, PathTestUpToTheLimit) {
  std::string escapes = "/a";
  for (int i = 0; i < 341; ++i)
    escapes += "%C3%A9";
  const std::string texts[] = {"/",     "/chat/123?tab=2#latest", "/%61pi/keys", "/%zz",
                               escapes, std::string(2049, '/')};
  const long before = test::allocations();
  for (const std::string& text : texts)
    static_cast<void>(path_test(text));
  EXPECT_EQ(test::allocations(), before);
}

} // namespace
} // namespace corvane::policy

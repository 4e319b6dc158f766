// The verdicts run on every navigation and on text from other programs; they must
// not touch the heap. This binary counts every allocation made through operator new.
#include "policy/classify.hpp"
#include "policy/path_test.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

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
  const long before = allocations.load();
  for (const url::Url& url : urls) {
    static_cast<void>(same_origin(origin, url));
    static_cast<void>(classify(origin, url, RequestKind::navigation));
    static_cast<void>(classify(origin, url, RequestKind::new_window_request));
  }
  EXPECT_EQ(allocations.load(), before);
}

TEST(NoAllocation, PathTestUpToTheLimit) {
  std::string escapes = "/a";
  for (int i = 0; i < 341; ++i)
    escapes += "%C3%A9";
  const std::string texts[] = {"/",     "/chat/123?tab=2#latest", "/%61pi/keys", "/%zz",
                               escapes, std::string(2049, '/')};
  const long before = allocations.load();
  for (const std::string& text : texts)
    static_cast<void>(path_test(text));
  EXPECT_EQ(allocations.load(), before);
}

} // namespace
} // namespace corvane::policy

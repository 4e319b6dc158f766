// The engine-side filter must agree with classify() on every http(s) address:
// what it lets through is exactly what a navigation may load in the main window.
#include <gtest/gtest.h>

#include <regex>

#include "policy/classify.hpp"
#include "policy/top_frame_filter.hpp"

namespace corvane::policy {
namespace {

// The filters are alternatives: one match is enough, and an empty list passes nothing.
// regex_search finds a match anywhere in the address, so a pattern is tied to the start or end
// only by its own anchors.
bool passes(const std::vector<std::string>& filters, const std::string& href) {
  for (const auto& f : filters)
    if (std::regex_search(href, std::regex(f))) return true;
  return false;
}

// No verdict is written into the tables: classify() supplies it, so a new address needs only its
// text.
TEST(TopFrameFilter, AgreesWithClassifyOnNavigations) {
  const char* origins[] = {"https://app.corvane.example", "https://localhost:47813"};
  const char* paths[] = {"/", "/inbox?tab=2#x", "/api/keys"};
  const char* others[] = {
      "https://accounts.google.com/o/oauth2/auth?x=1",
      "https://accounts.google.com:8443/",
      "http://accounts.google.com/",
      "https://evil.accounts.google.com/",
      "https://accounts.google.com.evil.example/",
      "https://github.com/login/oauth",
      "https://github.com/login/oauth/authorize?client_id=1",
      "https://github.com/login/oauth?x=1",
      "https://github.com/login/oauth#x",
      "https://github.com/login/oauthx",
      "https://github.com/Login/OAuth/authorize",
      "https://github.com/login",
      "https://slack.com/oauth/v2/authorize",
      "https://x.com/i/oauth2/authorize",
      "https://twitter.com/i/oauth2",
      "https://appleid.apple.com/auth/authorize",
      "https://checkout.stripe.com/c/pay/cs_test",
      "https://www.example.org/",
      "https://user:pw@accounts.google.com/",
      "https://user@github.com/login/oauth",
  };
  for (const char* o : origins) {
    // The parse result is dereferenced unchecked, so each entry of origins must be a valid
    // address.
    auto origin = *url::Url::parse(o);
    const auto filters = top_frame_url_filters(origin);
    std::vector<std::string> cases(std::begin(others), std::end(others));
    for (const char* p : paths) {
      cases.push_back(std::string(o) + p);
      cases.push_back("http://" + origin.host() + p);      // the origin's host over http
      cases.push_back("https://sub." + origin.host() + p); // a sub-domain
      cases.push_back("https://user:pw@" + origin.host() + p);
    }
    // Both run under both origins. The first is the app's own address for one and foreign to the
    // other; the second differs from localhost:47813 by its port alone.
    cases.push_back("https://app.corvane.example:443/"); // explicit default port
    cases.push_back("https://localhost:47814/");
    for (const auto& text : cases) {
      auto url = url::Url::parse(text);
      ASSERT_TRUE(url) << text;
      const bool in_app = classify(origin, *url, RequestKind::navigation) == Verdict::in_app;
      // The filters see href(), the parsed form, not the raw case text. Comparing for equality
      // catches a filter that passes too much as well as one that passes too little.
      EXPECT_EQ(passes(filters, url->href()), in_app) << o << " " << url->href();
    }
  }
}

} // namespace
} // namespace corvane::policy

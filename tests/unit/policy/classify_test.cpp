#include "policy/classify.hpp"
#include "test_support.hpp"

#include "url/url.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace corvane::policy {
namespace {

using enum Verdict;

struct ClassifyCase {
  std::string_view url;
  Verdict navigation;
  Verdict new_window;
};

// Against the production origin https://app.corvane.example.
constexpr ClassifyCase classify_cases[] = {
    // The blank page exactly; any suffix makes it another about: address.
    {"about:blank", in_app, pop_up},
    {"about:blank#top", blocked, blocked},
    {"about:blank?x", blocked, blocked},
    {"about:srcdoc", blocked, blocked},

    {"mailto:someone@corvane.example", external, external},
    {"mailto:someone@corvane.example?subject=Hi", external, external},

    // Every path at the production origin stays in the window, the path test's
    // blocked areas included.
    {"https://app.corvane.example", in_app, in_app},
    {"https://app.corvane.example/inbox?tab=2#latest", in_app, in_app},
    {"https://app.corvane.example/api/keys", in_app, in_app},
    {"https://app.corvane.example/admin", in_app, in_app},
    {"https://app.corvane.example:443/inbox", in_app, in_app},
    {"https://APP.Corvane.Example/inbox", in_app, in_app},

    // The same host elsewhere is another origin.
    {"http://app.corvane.example/inbox", external, external},
    {"http://app.corvane.example:443/inbox", external, external},
    {"https://app.corvane.example:8443/inbox", external, external},
    {"https://eu.app.corvane.example/inbox", external, external},
    {"https://corvane.example/", external, external},
    {"https://app.corvane.example.evil.example/", external, external},

    // Credentials are refused whatever the host, the production origin's and the
    // providers' included.
    {"https://user@app.corvane.example/", blocked, blocked},
    {"https://:secret@app.corvane.example/", blocked, blocked},
    {"https://user:secret@example.org/", blocked, blocked},
    {"http://user@example.org/", blocked, blocked},
    {"https://user@accounts.google.com/", blocked, blocked},
    {"https://user@github.com/login/oauth", blocked, blocked},

    // Provider hosts: any path and port under https, nothing under http, no
    // sub-domains.
    {"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", in_app, pop_up},
    {"https://appleid.apple.com/auth/authorize", in_app, pop_up},
    {"https://checkout.stripe.com/c/pay/cs_test_a1", in_app, pop_up},
    {"https://accounts.google.com:8443/", in_app, pop_up},
    {"https://ACCOUNTS.google.com/", in_app, pop_up},
    {"http://accounts.google.com/o/oauth2/v2/auth", external, external},
    {"http://checkout.stripe.com/c/pay/cs_test_a1", external, external},
    {"https://evil.accounts.google.com/", external, external},
    {"https://accounts.google.com.evil.example/", external, external},
    {"https://google.com/", external, external},
    {"https://stripe.com/", external, external},

    // Provider paths: the prefix itself or below it, case-sensitive, under https.
    {"https://github.com/login/oauth", in_app, pop_up},
    {"https://github.com/login/oauth/authorize?client_id=1", in_app, pop_up},
    {"https://github.com/login/oauth?x=1", in_app, pop_up},
    {"https://github.com/login", external, external},
    {"https://github.com/login/oauthx", external, external},
    {"https://github.com/Login/OAuth/authorize", external, external},
    {"https://github.com/corvane/desktop", external, external},
    {"http://github.com/login/oauth", external, external},
    {"https://gist.github.com/login/oauth", external, external},
    {"https://slack.com/oauth/v2/authorize", in_app, pop_up},
    {"https://slack.com/oauthv2", external, external},
    {"https://x.com/i/oauth2/authorize", in_app, pop_up},
    {"https://x.com/oauth", external, external},
    {"https://twitter.com/i/oauth2/authorize", in_app, pop_up},
    // One entry's host matching must not end the walk before a later entry.
    {"https://twitter.com/home", external, external},

    {"https://example.org/", external, external},
    {"http://example.org/page?q=1", external, external},

    // Every other scheme.
    {"javascript:alert(1)", blocked, blocked},
    {"data:text/html,<p>hi</p>", blocked, blocked},
    {"blob:https://app.corvane.example/0b4e1c2a", blocked, blocked},
    {"file:///etc/passwd", blocked, blocked},
    {"ws://app.corvane.example/socket", blocked, blocked},
    {"wss://app.corvane.example/socket", blocked, blocked},
    {"ftp://app.corvane.example/", blocked, blocked},
    {"tel:+15550100", blocked, blocked},
    {"corvane://inbox", blocked, blocked},
};

TEST(Classify, BothRequestKindsAgainstTheProductionOrigin) {
  const url::Url origin = parsed("https://app.corvane.example");
  for (const ClassifyCase& c : classify_cases) {
    const url::Url url = parsed(c.url);
    EXPECT_EQ(classify(origin, url, RequestKind::navigation), c.navigation) << c.url;
    EXPECT_EQ(classify(origin, url, RequestKind::new_window_request), c.new_window) << c.url;
  }
}

// Demo builds serve the pages from a loopback port; the port is part of the origin.
TEST(Classify, ProductionOriginWithAnExplicitPort) {
  const url::Url origin = parsed("https://localhost:47813");
  constexpr ClassifyCase cases[] = {
      {"https://localhost:47813/inbox", in_app, in_app},
      {"https://localhost/inbox", external, external},
      {"https://localhost:443/inbox", external, external},
      {"https://localhost:47814/inbox", external, external},
      {"http://localhost:47813/inbox", external, external},
  };
  for (const ClassifyCase& c : cases) {
    const url::Url url = parsed(c.url);
    EXPECT_EQ(classify(origin, url, RequestKind::navigation), c.navigation) << c.url;
    EXPECT_EQ(classify(origin, url, RequestKind::new_window_request), c.new_window) << c.url;
  }
}

struct SameOriginCase {
  std::string_view origin;
  std::string_view url;
  bool same;
};

constexpr SameOriginCase same_origin_cases[] = {
    {"https://app.corvane.example", "https://app.corvane.example/any/path?q#f", true},
    {"https://app.corvane.example", "https://app.corvane.example:443/", true},
    {"https://app.corvane.example", "https://user@app.corvane.example/", false},
    {"https://app.corvane.example", "https://:pw@app.corvane.example/", false},
    {"https://app.corvane.example", "http://app.corvane.example/", false},
    {"https://app.corvane.example", "wss://app.corvane.example/", false},
    {"https://app.corvane.example", "https://app.corvane.example:444/", false},
    {"https://app.corvane.example", "https://sub.app.corvane.example/", false},
    {"https://localhost:47813", "https://localhost:47813/x", true},
    {"https://localhost:47813", "https://localhost/x", false},
    // Without hosts there is nothing to compare, even where everything else agrees.
    {"mailto:a@corvane.example", "mailto:a@corvane.example", false},
    {"https://app.corvane.example", "blob:https://app.corvane.example/0b4e1c2a", false},
};

TEST(SameOrigin, SchemeHostAndEffectivePortDecide) {
  for (const SameOriginCase& c : same_origin_cases) {
    EXPECT_EQ(same_origin(parsed(c.origin), parsed(c.url)), c.same) << c.origin << " vs " << c.url;
  }
}

} // namespace
} // namespace corvane::policy

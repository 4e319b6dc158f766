/*
 * Checks when two URLs count as the same origin and how an origin is written as text. The
 * same-origin table is run twice, once on the URLs directly and once on the origin values built
 * from them, so the two routes cannot drift apart unnoticed. is_same_tuple is the wider test: it
 * also lets schemes match whose origins are opaque.
 */
#include "url/origin.hpp"
#include "url/url.hpp"

#include <gtest/gtest.h>

namespace corvane::url {
namespace {

Url parsed(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url) << text;
  // A failed parse has been reported by now; the fallback lets the test go on without
  // dereferencing an empty result.
  return url ? *url : *Url::parse("about:blank");
}

TEST(Origin, SameOriginOfTwoUrls) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // A port equal to the scheme's default is the same as none. A blob URL is compared by the
  // address inside it. The file, data, foo and about entries have opaque origins and do not match
  // even themselves.
  constexpr Case cases[] = {
      {"https://a.example/x", "https://a.example:443/y?z#w", true},
      {"https://a.example", "http://a.example", false},
      {"https://a.example", "https://a.example:8443", false},
      {"https://a.example:8443/", "https://a.example:8443/p", true},
      {"https://a.example", "https://b.a.example", false},
      {"https://a.example", "blob:https://a.example/5f1c", true},
      {"blob:https://a.example/1", "blob:https://a.example/2", true},
      {"https://a.example", "blob:ftp://a.example/1", false},
      {"file:///etc/passwd", "file:///etc/passwd", false},
      {"data:text/html,x", "data:text/html,x", false},
      {"foo://a.example", "foo://a.example", false},
      {"about:blank", "about:blank", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_same_origin(parsed(c.a), parsed(c.b)), c.same) << c.a << " vs " << c.b;
    // The test without building origins agrees with the origins as values.
    EXPECT_EQ(parsed(c.a).origin().is_same_origin(parsed(c.b).origin()), c.same) << c.a;
  }
}

TEST(Origin, TupleOfAnySchemeWithAHost) {
  // Scheme, host and port must agree here too, but a custom scheme is enough. URLs without a host,
  // such as data:, still never match.
  EXPECT_TRUE(
      is_same_tuple(parsed("corvane-asset://localhost/a"), parsed("corvane-asset://localhost/b")));
  EXPECT_FALSE(
      is_same_tuple(parsed("corvane-asset://localhost"), parsed("corvane-asset://localhost:1")));
  EXPECT_FALSE(is_same_tuple(parsed("corvane-asset://localhost"), parsed("other://localhost")));
  EXPECT_FALSE(is_same_tuple(parsed("data:,x"), parsed("data:,x")));
}

TEST(Origin, Serialisation) {
  EXPECT_EQ(parsed("https://A.example:443/p").origin().serialize(), "https://a.example");
  EXPECT_EQ(parsed("http://[::1]:8080/").origin().serialize(), "http://[::1]:8080");
  EXPECT_EQ(parsed("data:,x").origin().serialize(), "null");
  // The default port is left out even when the origin is built from explicit parts.
  EXPECT_EQ(Origin::tuple("https", "a.example", 443).serialize(), "https://a.example");
  EXPECT_TRUE(Origin().is_opaque());
  EXPECT_FALSE(Origin().is_same_origin(Origin()));
}

} // namespace
} // namespace corvane::url

#include "policy/deep_link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace corvane::policy {
namespace {

const url::Url& origin() {
  static const url::Url parsed = *url::Url::parse("https://app.corvane.example");
  return parsed;
}

struct Case {
  const char* what;
  std::string link;
  std::optional<std::string> expected; // href, or nullopt for a refused link
};

// A scheme link whose text is exactly `size` bytes: "corvane://" then a path of "a"s.
std::string scheme_link_of(std::size_t size) {
  return "corvane://" + std::string(size - 10, 'a');
}

TEST(ResolveDeepLink, TableOfLinks) {
  const std::string root = "https://app.corvane.example/";
  const Case cases[] = {
      // Our scheme.
      {"bare scheme", "corvane://", root},
      {"scheme and root", "corvane:///", root},
      {"host form", "corvane://inbox", root + "inbox"},
      {"path form", "corvane:///inbox", root + "inbox"},
      {"query and fragment kept", "corvane://chat?thread=7#latest", root + "chat?thread=7#latest"},
      {"upper-case prefix", "CORVANE://chat", root + "chat"},
      {"mixed-case prefix is no prefix", "Corvane://chat", std::nullopt},
      {"spaces around", "  corvane://inbox  ", root + "inbox"},
      {"trailing line break", "corvane://inbox\n", root + "inbox"},
      {"no-break space and ideographic space around", "\u00a0corvane://inbox\u3000",
       root + "inbox"},
      {"zero-width space is not white space", "\u200bcorvane://inbox", std::nullopt},
      {"space inside", "corvane:// inbox", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space only", " \t\r\n", std::nullopt},
      {"double slash before the path", "corvane:////inbox", std::nullopt},
      {"double slash inside", "corvane://inbox//x", std::nullopt},
      {"blocked area", "corvane://api/users", std::nullopt},
      {"encoded dot", "corvane://chat/%2e%2e/admin", std::nullopt},
      {"encoded slash, upper case", "corvane://chat%2Fx", std::nullopt},
      {"encoded backslash", "corvane://chat%5cx", std::nullopt},
      {"backslash in a scheme link", "corvane://chat\\x", std::nullopt},
      // The raw candidate passes, but the parser's escaping changes what loads: the
      // path that loads is held to the path test too.
      {"escaping makes the path too long", "corvane://" + std::string(700, '}'), std::nullopt},
      {"escaping leaves ill-formed UTF-8", "corvane://x%e2\x89\x90", std::nullopt},
      // Absolute addresses of the service.
      {"same origin", "https://app.corvane.example/chat?x=1#y", root + "chat?x=1#y"},
      {"bare origin", "https://app.corvane.example", root},
      {"default port written out", "https://app.corvane.example:443/inbox", root + "inbox"},
      {"upper-case host normalised", "https://APP.corvane.example/inbox", root + "inbox"},
      {"user name", "https://user@app.corvane.example/inbox", std::nullopt},
      {"password", "https://:pw@app.corvane.example/inbox", std::nullopt},
      {"other scheme", "http://app.corvane.example/inbox", std::nullopt},
      {"other port", "https://app.corvane.example:8443/inbox", std::nullopt},
      {"other host", "https://evil.example/inbox", std::nullopt},
      {"backslash before the host", "https:\\\\app.corvane.example/inbox", std::nullopt},
      {"backslash after the host", "https://app.corvane.example\\inbox", std::nullopt},
      {"backslash in the query", "https://app.corvane.example/inbox?a=\\", std::nullopt},
      // The path test sees the raw text: the parser would remove the dot segments.
      {"dot segments into a blocked area", "https://app.corvane.example/x/../api", std::nullopt},
      {"blocked area on the origin", "https://app.corvane.example/admin", std::nullopt},
      {"no authority", "https:app.corvane.example/inbox", std::nullopt},
      // The parser reads more forms than the raw text shows: the path that loads is
      // held to the path test too.
      {"three slashes into a blocked area", "https:///app.corvane.example/api/keys", std::nullopt},
      {"no slashes, \"://\" in the path", "https:app.corvane.example/api/://", std::nullopt},
      {"one slash, \"://\" in the query", "https:/app.corvane.example/_next/x?://", std::nullopt},
      {"tab between the slashes", "https:/\t/app.corvane.example/api/keys?://", std::nullopt},
      {"three slashes, an allowed path", "https:///app.corvane.example/inbox", root + "inbox"},
      {"not a URL", "inbox", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_deep_link(c.link, origin());
    if (c.expected) {
      ASSERT_TRUE(resolved) << c.what;
      EXPECT_EQ(resolved->href(), *c.expected) << c.what;
    } else {
      EXPECT_FALSE(resolved) << c.what << ": " << resolved->href();
    }
  }
}

TEST(ResolveDeepLink, LengthIsCountedAfterTrimming) {
  EXPECT_TRUE(resolve_deep_link(scheme_link_of(kDeepLinkLimit), origin()));
  EXPECT_FALSE(resolve_deep_link(scheme_link_of(kDeepLinkLimit + 1), origin()));
  EXPECT_TRUE(resolve_deep_link("   " + scheme_link_of(kDeepLinkLimit) + "\n", origin()));
  // A link the path test would refuse is refused at 2048 bytes as well.
  EXPECT_FALSE(
      resolve_deep_link("corvane://api/" + std::string(kDeepLinkLimit - 14, 'a'), origin()));
}

struct ArgsCase {
  const char* what;
  std::vector<std::string> args;
  std::string expected;
};

TEST(StartUrl, FirstArgumentThatResolves) {
  const std::string root = "https://app.corvane.example/";
  const ArgsCase cases[] = {
      {"no arguments at all", {}, root},
      {"program path only", {"corvane"}, root},
      {"program path is never a link", {"corvane://inbox"}, root},
      {"one link", {"corvane", "corvane://inbox"}, root + "inbox"},
      {"a non-link first", {"corvane", "--flag", "corvane://inbox"}, root + "inbox"},
      {"a refused link first", {"corvane", "corvane://api", "corvane://chat"}, root + "chat"},
      {"the first of two", {"corvane", "corvane://chat", "corvane://inbox"}, root + "chat"},
      {"mixed case does not resolve", {"corvane", "Corvane://chat"}, root},
      {"nothing resolves", {"corvane", "x", "https://evil.example/"}, root},
  };
  for (const auto& c : cases)
    EXPECT_EQ(start_url(c.args, origin()).href(), c.expected) << c.what;
}

TEST(SchemeLinkArgument, ExactlyOneLinkOfTheDeclaredScheme) {
  const std::vector<std::string> schemes{"corvane"};
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  } cases[] = {
      {{"corvane", "corvane://inbox"}, "corvane://inbox"},
      {{"corvane", "CORVANE://inbox"}, "corvane://inbox"}, // the parser lower-cases it
      {{"corvane", "corvane:///a b"}, "corvane:///a%20b"}, // normalised, not the raw text
      {{"corvane", "corvane:inbox"}, "corvane:inbox"},     // absolute, though no link we open
      {{"corvane"}, std::nullopt},
      {{"corvane", "corvane://inbox", "corvane://chat"}, std::nullopt},
      {{"corvane", "https://app.corvane.example/"}, std::nullopt},
      {{"corvane", "inbox"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = scheme_link_argument(c.args, schemes);
    ASSERT_EQ(link.has_value(), c.expected.has_value()) << c.args.size();
    if (link) {
      EXPECT_EQ(link->href(), *c.expected);
    }
  }
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {" \t\v\f\r\n x y \n", "x y"},
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u3000", "x"},
      {"\u200bx\ufeff", "\u200bx\ufeff"}, // zero-width space and BOM are not White_Space
      {"\xff x", "\xff x"},               // ill-formed UTF-8 stops the trim
      {"x \xe2\x80", "x \xe2\x80"},       // a truncated sequence at the end too
      {"\u3000", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::trim_white_space(c.text), c.expected) << c.text;
}

} // namespace
} // namespace corvane::policy

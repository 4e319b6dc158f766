#include "policy/path_test.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane::policy {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view accepted_texts[] = {
    "/",
    "/inbox",
    "/chat/123?tab=2#latest",
    "/caf%C3%A9",
    "/caf\xC3\xA9",
    "/%E2%82%AC",
    "/x?next=/api",
    "/x#/api",
    "/x?a=%zz&b=//c",
    "/apis",
    "/embedded",
    "/administrator",
    "/app-handoffs",
    "/_nextgen",
    "/.well-known/security.txt",
    "/...",
    "/a..b/.c",
    // Runs of escapes, and UTF-8 sequences split between escapes and bytes as written.
    "/a%C3%A9",
    "/%C3%A9%C3%A9/x%C3%A9",
    "/caf%C3\xA9",
    "/caf\xC3%A9",
    "/%E0%A0%80",
    "/%ED%9F%BF",
    "/%F0%9F%98%80",
    "/%F4%8F%BF%BF",
    "/%C3%A9?q=%zz",
    // Dots next to escapes are ordinary names.
    "/a/.%41",
    "/a/..%41",
    "/%41./x",
    "/%C3%A9.",
    // Decoded first segments that only start like a blocked area.
    "/%41pis",
    "/api%3F",
};

constexpr std::string_view refused_texts[] = {
    ""sv,
    "inbox"sv,
    "//host/x"sv,
    "/a//b"sv,
    // Controls, spaces, backslash and DEL anywhere in the text.
    "/a b"sv,
    "/a\\b"sv,
    "/a\tb"sv,
    "/a\x7f"sv,
    "/a\0b"sv,
    "/a?q=x y"sv,
    "/a#b c"sv,
    // Dot segments as written.
    "/a/./b"sv,
    "/a/../b"sv,
    "/.."sv,
    "/."sv,
    // ... next to escapes, and right before the query or the fragment.
    "/%C3%A9/../x"sv,
    "/%41/."sv,
    "/a/.?x=1"sv,
    "/a/..#f"sv,
    "/%41//b"sv,
    // Encoded dots, slashes and backslashes, either case.
    "/a%2Fb"sv,
    "/a%2fb"sv,
    "/a%5Cb"sv,
    "/%2E%2E/x"sv,
    "/.%2e/x"sv,
    // Malformed escapes, including one cut short by the query.
    "/%zz"sv,
    "/%4"sv,
    "/%4?x=1"sv,
    "/%"sv,
    "/%C3%A9%4"sv,
    "/%C3%A9%"sv,
    "/%C3%A"sv,
    "/%C3%A?x=1"sv,
    "/%g0"sv,
    "/%0g"sv,
    // Whatever follows a malformed escape.
    "/%zzx"sv,
    "/%zz/x"sv,
    "/%zz%41"sv,
    "/%zz\xC3\xA9"sv,
    "/%zz?x=1"sv,
    // Decoded bytes that are not UTF-8: stray, truncated, overlong, surrogate.
    "/%FF"sv,
    "/\xFF"sv,
    "/%C3"sv,
    "/%C0%AF"sv,
    "/%ED%A0%80"sv,
    "/%F4%90%80%80"sv,
    "/%E0%9F%BF"sv,
    "/%F5%80%80%80"sv,
    // A sequence cut short by a byte written as ASCII, a segment's end or the query,
    // even where the sequence's next byte follows.
    "/%C3a%A9"sv,
    "/%C3/%A9"sv,
    "/\xC3/\xA9"sv,
    "/\xC3?x=1"sv,
    "/%E2%82?x=1"sv,
    "/%E2%82"sv,
    // Decoded controls and spaces.
    "/%20x"sv,
    "/%00"sv,
    "/%7F"sv,
    "/%0A"sv,
    // Blocked areas, in any case, as written or decoded.
    "/api"sv,
    "/API"sv,
    "/api/"sv,
    "/api/users?x=1"sv,
    "/Admin/users"sv,
    "/_next/static/chunk.js"sv,
    "/embed"sv,
    "/app-handoff?x=1"sv,
    "/%61pi/keys"sv,
    "/%41PI"sv,
    "/%5Fnext/x"sv,
    "/_nex%74"sv,
    "/ap%69?x=1"sv,
    "/%41%50%50-handoff#x"sv,
    // Refused bytes in the query after a run of escapes.
    "/%C3%A9?a b"sv,
};

TEST(PathTest, AcceptsPagesOfTheService) {
  for (const std::string_view text : accepted_texts) {
    EXPECT_TRUE(path_test(text)) << text;
  }
}

TEST(PathTest, RefusesWhatCouldLeaveOrMisleadTheServer) {
  for (const std::string_view text : refused_texts) {
    EXPECT_FALSE(path_test(text)) << text;
  }
}

// The limit counts bytes, and a text at the limit is still examined in full.
TEST(PathTest, LengthLimitIsInBytes) {
  const std::string at_limit = "/" + std::string(2047, 'a');
  const std::string over_limit = at_limit + "a";
  // 2 bytes per "é": 1 + 2 * 1023 + 1 = 2048 bytes; one more "é" makes 2049.
  std::string two_byte_at_limit = "/";
  for (int i = 0; i < 1023; ++i)
    two_byte_at_limit += "\xC3\xA9";
  two_byte_at_limit += "a";
  std::string two_byte_over_limit = "/";
  for (int i = 0; i < 1024; ++i)
    two_byte_over_limit += "\xC3\xA9";
  // Decoding a path part of the full length uses all of the decoding room.
  std::string escapes_at_limit = "/a";
  for (int i = 0; i < 341; ++i)
    escapes_at_limit += "%C3%A9";
  const std::string refusal_at_the_end = "/" + std::string(2044, 'a') + "/..";
  const std::string malformed_at_the_end = "/" + std::string(2044, 'a') + "/%4";

  struct Case {
    const std::string& text;
    bool accepted;
  };
  const Case cases[] = {
      {at_limit, true},
      {over_limit, false},
      {two_byte_at_limit, true},
      {two_byte_over_limit, false},
      {escapes_at_limit, true},
      {refusal_at_the_end, false},
      {malformed_at_the_end, false},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.text.size(), 2049u);
    EXPECT_EQ(path_test(c.text), c.accepted) << c.text.size() << " bytes: " << c.text.substr(0, 8);
  }
}

} // namespace
} // namespace corvane::policy

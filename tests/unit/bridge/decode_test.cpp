#include "bridge/commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::bridge {
namespace {

// Every rejection must say which command and which key it is about, so that the
// service's developers can find their mistake from the text alone.
void expect_names(const Error& error, std::string_view command, std::string_view key,
                  std::string_view args) {
  EXPECT_NE(error.message.find(command), std::string::npos) << args << ": " << error.message;
  std::string quoted_key = "\"";
  quoted_key.append(key).append("\"");
  EXPECT_NE(error.message.find(quoted_key), std::string::npos) << args << ": " << error.message;
}

struct CountCase {
  std::string_view args;
  std::optional<std::uint32_t> count; // nullopt: rejected
};

constexpr CountCase kCountCases[] = {
    {R"({"count": 0})", 0},
    {R"({"count": 3})", 3},
    {R"({"count": 4294967295})", 4294967295u},
    {R"({"count": 3, "other": [1, {"count": -1}], "x": null})", 3},
    {R"({"nested": {"count": 5}, "count": 6})", 6},
    {R"({"count": -1})", std::nullopt},
    {R"({"count": -0})", std::nullopt},
    {R"({"count": 4294967296})", std::nullopt},
    {R"({"count": 18446744073709551616})", std::nullopt},
    {R"({"count": 2.5})", std::nullopt},
    {R"({"count": 3.0})", std::nullopt},
    {R"({"count": 3e0})", std::nullopt},
    {R"({"count": 3E+0})", std::nullopt},
    {R"({"count": "3"})", std::nullopt},
    {R"({"count": true})", std::nullopt},
    {R"({"count": null})", std::nullopt},
    {R"({"count": [3]})", std::nullopt},
    {R"({"count": {"count": 3}})", std::nullopt},
    {R"({"count": 3, "count": 4})", std::nullopt},
    {R"({})", std::nullopt},
    {R"({"Count": 3})", std::nullopt},
    {R"({"nested": {"count": 5}})", std::nullopt},
};

TEST(DecodeCount, AcceptsOnlyAWholeNumberInRange) {
  for (const CountCase& c : kCountCases) {
    const Result<std::uint32_t> decoded = decode_count(c.args);
    if (c.count) {
      ASSERT_TRUE(decoded.ok()) << c.args << ": " << decoded.error().message;
      EXPECT_EQ(decoded.value(), *c.count) << c.args;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.args;
      expect_names(decoded.error(), "set_unread_count", "count", c.args);
    }
  }
}

struct NotifyCase {
  std::string_view args;
  std::optional<NotifyArgs> decoded; // nullopt: rejected
  std::string_view named_key = {};
};

TEST(DecodeNotify, TakesTwoStrings) {
  const NotifyCase cases[] = {
      {R"({"title": "Hi", "body": "There"})", NotifyArgs{"Hi", "There"}},
      {R"({"title": "", "body": ""})", NotifyArgs{"", ""}},
      {R"({"body": "b", "title": "t", "icon": "x.png"})", NotifyArgs{"t", "b"}},
      {R"({"title": "caf\u00e9 \ud83d\ude00", "body": "a\nb"})",
       NotifyArgs{"caf\u00e9 \U0001F600", "a\nb"}},
      {R"({"title": "x"})", std::nullopt, "body"},
      {R"({"body": "x"})", std::nullopt, "title"},
      {R"({})", std::nullopt, "title"},
      {R"({"title": 1, "body": "x"})", std::nullopt, "title"},
      {R"({"title": "x", "body": null})", std::nullopt, "body"},
      {R"({"title": ["x"], "body": "x"})", std::nullopt, "title"},
      {R"({"title": "x", "body": {"text": "x"}})", std::nullopt, "body"},
      // The first key in the command's order is the one named.
      {R"({"title": false})", std::nullopt, "title"},
      {R"({"title": "a", "body": "b", "title": "c"})", std::nullopt, "title"},
  };
  for (const NotifyCase& c : cases) {
    const Result<NotifyArgs> decoded = decode_notify(c.args);
    if (c.decoded) {
      ASSERT_TRUE(decoded.ok()) << c.args << ": " << decoded.error().message;
      EXPECT_EQ(decoded->title, c.decoded->title) << c.args;
      EXPECT_EQ(decoded->body, c.decoded->body) << c.args;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.args;
      expect_names(decoded.error(), "notify_desktop", c.named_key, c.args);
    }
  }
}

TEST(DecodeArguments, RefuseWhatIsNotOneJsonObject) {
  constexpr std::string_view kNotObjects[] = {
      "",
      "3",
      "null",
      R"("count")",
      R"([{"count": 3}])",
      R"({"count": 3)",
      R"({"count": 3} {"count": 4})",
      R"({"count": 3},)",
      R"({"count": 03})",
      R"({'count': 3})",
      R"({"count": 3 /* note */})",
      "{\"count\": 3, \"x\": \"\xff\"}",
      R"({"title": "\ud800", "body": "x"})",
  };
  for (std::string_view args : kNotObjects) {
    const Result<std::uint32_t> count = decode_count(args);
    EXPECT_FALSE(count.ok()) << args;
    if (!count.ok()) {
      EXPECT_NE(count.error().message.find("set_unread_count"), std::string::npos);
    }
    EXPECT_FALSE(decode_notify(args).ok()) << args;
  }
}

} // namespace
} // namespace corvane::bridge

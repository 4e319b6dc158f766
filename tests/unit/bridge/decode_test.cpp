/*
 * Checks how the JSON text sent with a page command becomes typed arguments or an error. Tables
 * pair each text with the expected value, or with nullopt for a rejection, and the loops then
 * compare the value or inspect the error message. Rules common to the decoders, such as a single
 * object at the top, at most 64 levels and replacement of lone surrogates, have tests of their own
 * that run the same text through more than one decoder where that applies.
 */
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
  // The key is looked for with its quotes because "count" is also part of "set_unread_count":
  // without them, the command name alone would satisfy the check.
  std::string quoted_key = "\"";
  quoted_key.append(key).append("\"");
  EXPECT_NE(error.message.find(quoted_key), std::string::npos) << args << ": " << error.message;
}

struct CountCase {
  std::string_view args;
  // An optional rather than a special number, since 0 is itself a valid count.
  std::optional<std::uint32_t> count; // nullopt: rejected
};

// The limits are those of 32 bits: 4294967295 passes and one more fails. The spelling matters as
// well as the value, so -0, 3.0 and 3e0 are refused although each is a whole number. Only a key of
// the outer object counts: with 5 nested and 6 outside, the result is 6. A repeated key is an
// error; neither value wins.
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
      // Has to be an ASSERT, as value() below needs a successful result. The streamed text is
      // evaluated only on failure, so error() is not called on a good one.
      ASSERT_TRUE(decoded.ok()) << c.args << ": " << decoded.error().message;
      EXPECT_EQ(decoded.value(), *c.count) << c.args;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.args;
      expect_names(decoded.error(), "set_unread_count", "count", c.args);
    }
  }
}

// Shared by the notify_desktop and notification:show tables, whose decoders both produce
// NotifyArgs.
struct NotifyCase {
  std::string_view args;
  std::optional<NotifyArgs> decoded; // nullopt: rejected
  // Key that the error must quote; left empty in accepted rows, where it is not read.
  std::string_view named_key = {};
};

TEST(DecodeNotify, TakesTwoStrings) {
  // An empty string is a value and is accepted, while a missing key is an error. Unknown keys such
  // as "icon" are ignored, and the order of keys in the text does not matter.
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
      R"({"title": "\ud8", "body": "x"})",
      R"({"title": "\uZZZZ", "body": "x"})",
  };
  for (std::string_view args : kNotObjects) {
    // Rows with a count test decode_count and rows with a title test decode_notify; the other
    // decoder would refuse them for the missing key anyway.
    const Result<std::uint32_t> count = decode_count(args);
    EXPECT_FALSE(count.ok()) << args;
    if (!count.ok()) {
      // Only the command is looked for here, since text that is not one object may have no key to
      // blame.
      EXPECT_NE(count.error().message.find("set_unread_count"), std::string::npos);
    }
    EXPECT_FALSE(decode_notify(args).ok()) << args;
  }
}

// JSON.stringify writes half of a surrogate pair, as String.prototype.slice can leave
// it, as a lone escape: it reads as U+FFFD, wherever it stands.
TEST(DecodeArguments, LoneSurrogatesReadAsReplacementCharacters) {
  struct Case {
    // Goes between JSON quotes as it stands; the raw literals let the backslashes reach the
    // decoder.
    std::string_view title;
    std::string_view decoded;
  };
  constexpr Case kCases[] = {
      {R"(\ud83d)", "\uFFFD"},
      {R"(abc\ud83d)", "abc\uFFFD"},
      {R"(\udE00x)", "\uFFFDx"},
      {R"(\ud83d\ude00)", "\U0001F600"},
      {R"(\uD83D\uDE00)", "\U0001F600"},
      {R"(\ud83d\ud83d\ude00)", "\uFFFD\U0001F600"},
      {R"(\ude00\ud83d)", "\uFFFD\uFFFD"},
      {R"(\ud83d\u0041)", "\uFFFDA"},
      {R"(\ud83d\n)", "\uFFFD\n"},
      {R"(\\ud83d)", "\\ud83d"},
      {R"(\\\ud83d)", "\\\uFFFD"},
      {R"(\ufffd)", "\uFFFD"},
  };
  for (const Case& c : kCases) {
    // Uses the text for both keys, so the replacement has to work more than once in one document.
    const std::string args =
        "{\"title\": \"" + std::string(c.title) + "\", \"body\": \"" + std::string(c.title) + "\"}";
    const Result<NotifyArgs> decoded = decode_notify(args);
    ASSERT_TRUE(decoded.ok()) << args << ": " << decoded.error().message;
    EXPECT_EQ(decoded->title, c.decoded) << args;
    EXPECT_EQ(decoded->body, c.decoded) << args;
  }
  // A lone surrogate under a key that the command ignores must not spoil the rest.
  const auto count = decode_count(R"({"note": "\ud83d", "count": 2})");
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), 2u);
}

// Wraps inner in depth arrays: nested(2, "1") is [[1]].
std::string nested(std::size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The arguments object is the first level; no reader walks more than 64.
TEST(DecodeArguments, RefuseTextsNestedDeeperThanSixtyFourLevels) {
  // The object and 63 arrays make exactly 64 levels; the 64 arrays in the first text below make
  // 65.
  const std::string at_limit = R"({"count": 3, "x": )" + nested(63, "1") + "}";
  ASSERT_TRUE(decode_count(at_limit).ok()) << decode_count(at_limit).error().message;
  // The last text never closes its brackets, so the depth error must come while reading, before
  // the missing end is noticed.
  for (const std::string& args : {R"({"count": 3, "x": )" + nested(64, "1") + "}",
                                  R"({"count": 3, "x": )" + nested(500000, "") + "}",
                                  R"({"x": )" + std::string(300000, '[')}) {
    const auto count = decode_count(args);
    ASSERT_FALSE(count.ok());
    // Checks the reason as well, so a refusal on other grounds does not count.
    EXPECT_NE(count.error().message.find("deeper than 64"), std::string::npos)
        << count.error().message;
    EXPECT_FALSE(decode_notify(args).ok());
    EXPECT_FALSE(decode_url("opener:open_url", args).ok());
  }
}

TEST(DecodeShow, TakesATitleAndAnOptionalBody) {
  // Unlike notify_desktop, an absent body reads as empty text. A body that is present must still
  // be a string and appear once, so null and a repeated key are refused.
  const NotifyCase cases[] = {
      {R"({"title": "t", "body": "b"})", NotifyArgs{"t", "b"}},
      {R"({"title": "t"})", NotifyArgs{"t", ""}},
      {R"({"title": "", "body": "", "tag": 3})", NotifyArgs{"", ""}},
      {R"({"body": "b"})", std::nullopt, "title"},
      {R"({"title": 1})", std::nullopt, "title"},
      {R"({"title": "t", "body": null})", std::nullopt, "body"},
      {R"({"title": "t", "body": "a", "body": "b"})", std::nullopt, "body"},
  };
  for (const NotifyCase& c : cases) {
    const Result<NotifyArgs> decoded = decode_show(c.args);
    if (c.decoded) {
      ASSERT_TRUE(decoded.ok()) << c.args << ": " << decoded.error().message;
      EXPECT_EQ(decoded->title, c.decoded->title) << c.args;
      EXPECT_EQ(decoded->body, c.decoded->body) << c.args;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.args;
      expect_names(decoded.error(), "notification:show", c.named_key, c.args);
    }
  }
}

TEST(DecodeUrl, TakesOneTextUrl) {
  // The command name is passed in for use in error messages, which the loop below checks.
  EXPECT_EQ(decode_url("opener:open_url", R"({"url": "mailto:a@b.example"})").value(),
            "mailto:a@b.example");
  // In turn: key missing, wrong type, key repeated, not an object.
  for (std::string_view args : {R"({})", R"({"url": 3})", R"({"url": "a", "url": "b"})", "[]"}) {
    const auto url = decode_url("opener:open_url", args);
    ASSERT_FALSE(url.ok()) << args;
    EXPECT_NE(url.error().message.find("opener:open_url"), std::string::npos) << args;
  }
}

} // namespace
} // namespace corvane::bridge

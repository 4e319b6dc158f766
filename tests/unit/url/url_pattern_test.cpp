// URL Pattern: the urlpatterntestdata.json cases made of literals and "*" only, refusal of
// everything else, and the patterns the permission set uses.
#include "url/url_pattern.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using corvane::url::Url;
using corvane::url::UrlPattern;
using nlohmann::json;

// Whether a constructor string uses only literal text, escapes and "*": no groups, regular
// expressions, named groups or modifiers ('+' anywhere, '?' right after "*").
bool only_literals_and_wildcards(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      // Skips the escaped character, so "\?" counts as literal text. A backslash at the very end
      // just ends the loop.
      ++i;
      continue;
    }
    if (c == '(' || c == '{' || c == '}' || c == '+') return false;
    if (c == '?' && i > 0 && s[i - 1] == '*') return false;
    if (c == ':' && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      // Setting bit 0x20 folds upper case to lower, so one range covers both: 'S' (0x53) becomes
      // 's' (0x73).
      if ((n | 0x20) >= 'a' && (n | 0x20) <= 'z') return false;
      // Any byte from 0x80 up is taken as the start of a name without decoding the UTF-8. The cast
      // to unsigned char above is needed for this, since plain char may be negative.
      if (n == '_' || n == '$' || n >= 0x80) return false;
    }
  }
  return true;
}

// The data holds lone UTF-16 surrogates ("\\ud83d"), which have no UTF-8 form; they become
// U+FFFD, which no URL accepts in a host either.
std::string replace_lone_surrogates(std::string text) {
  auto surrogate = [&](std::size_t i, char lo, char hi) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
           (text[i + 2] | 0x20) == 'd' && (text[i + 3] | 0x20) >= lo && (text[i + 3] | 0x20) <= hi;
  };
  for (std::size_t i = 0; i + 6 <= text.size(); ++i) {
    // Two backslashes are an escaped backslash, and a "ud83d" after them is plain text. Both are
    // skipped so that the second is not taken for the start of an escape.
    if (text[i] == '\\' && text[i + 1] == '\\') {
      ++i;
      continue;
    }
    if (surrogate(i, '8', 'b')) {
      if (surrogate(i + 6, 'c', 'f')) {
        // A proper pair takes 12 characters and stays as it is; 11 here and the loop's own step
        // pass over it.
        i += 11;
        continue;
      }
      // The replacement is also six characters long, so the size of the text and the positions
      // after it do not change.
      text.replace(i, 6, "\\ufffd");
    } else if (surrogate(i, 'c', 'f')) {
      text.replace(i, 6, "\\ufffd");
    }
  }
  return text;
}

// Each case with a single string pattern goes one of three ways: it is refused because it uses
// unsupported syntax, refused because the data marks it as an error, or accepted and, where it has
// a string input, matched against that.
TEST(UrlPattern, WptLiteralAndWildcardCases) {
  std::ifstream file(std::string(CORVANE_WPT_DIR) + "/urlpatterntestdata.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Surrogates are replaced in the raw text because the JSON parser rejects a lone one, and with
  // it the whole file. The false argument turns exceptions off, so a missing or broken file gives
  // a discarded value that fails the array check below.
  const json cases = json::parse(replace_lone_surrogates(text), nullptr, false);
  ASSERT_TRUE(cases.is_array());
  int matched = 0, refused = 0;
  for (const json& c : cases) {
    const json& args = c["pattern"];
    if (args.size() != 1 || !args[0].is_string())
      continue; // dictionaries, base URLs and options are not supported
    const std::string text = args[0];
    SCOPED_TRACE("pattern: " + text);
    auto pattern = UrlPattern::create(text);
    if (!only_literals_and_wildcards(text)) {
      // Anything beyond literals and "*" is refused, never matched approximately.
      EXPECT_FALSE(pattern.ok());
      ++refused;
      continue;
    }
    // A pattern made only of supported parts can still be invalid. There is then nothing to match.
    if (c["expected_obj"] == "error") {
      EXPECT_FALSE(pattern.ok());
      continue;
    }
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    if (!c.contains("inputs")) continue;
    const json& inputs = c["inputs"];
    if (inputs.empty() || !inputs[0].is_string()) continue; // dictionary inputs
    std::optional<Url> base;
    // A second input is the base URL for the first.
    if (inputs.size() > 1) base = Url::parse(inputs[1].get<std::string>());
    const auto url = Url::parse(inputs[0].get<std::string>(), base ? &*base : nullptr);
    const bool expected = !c["expected_match"].is_null();
    // An input that does not parse as a URL counts as no match, which is how the data records it
    // too, with a null expected_match.
    EXPECT_EQ(url && pattern->test(*url), expected) << inputs[0].get<std::string>();
    ++matched;
  }
  // Without these lower bounds the test would also pass if the filters above skipped every case.
  EXPECT_GT(matched, 15);
  EXPECT_GT(refused, 10);
  std::printf("urlpatterntestdata.json: %d matches checked, %d refusals\n", matched, refused);
}

// For these cases create() must succeed; matches is only the expected answer of test().
struct MatchCase {
  std::string_view pattern;
  std::string_view url;
  bool matches;
};

// The permission set's patterns and the URLs admission sees.
constexpr MatchCase kMatchCases[] = {
    {"https://app.corvane.example/*", "https://app.corvane.example/", true},
    {"https://app.corvane.example/*", "https://app.corvane.example/inbox?tab=2#latest", true},
    {"https://app.corvane.example/*", "https://APP.corvane.example:443/a", true},
    {"https://app.corvane.example/*", "https://app.corvane.example:444/a", false},
    {"https://app.corvane.example/*", "http://app.corvane.example/a", false},
    {"https://app.corvane.example/*", "https://app.corvane.example.evil/a", false},
    {"https://app.corvane.example/*", "https://evil.example/app.corvane.example/", false},
    {"https://app.corvane.example/*", "https://user@app.corvane.example/", true},
    {"https://localhost:47813/*", "https://localhost:47813/x", true},
    {"https://localhost:47813/*", "https://localhost/x", false},
    {"https://localhost:443/*", "https://localhost/x", true},
    {"mailto:*", "mailto:someone@corvane.example", true},
    {"mailto:*", "tel:+123", false},
    {"tel:*", "tel:+1-555-0100", true},
    {"http://*", "http://anything.example/path?q", true},
    {"http://*", "http://anything.example:8080/", false},
    {"https://*", "https://[::1]/", true},
    {"https://*", "wss://a.example/", false},
    {"https://*.corvane.example/*", "https://a.b.corvane.example/x", true},
    {"https://*.corvane.example/*", "https://corvane.example/x", false},
    {"https://app.corvane.example/a b/*", "https://app.corvane.example/a%20b/c", true},
    {"https://app.corvane.example/x/../y", "https://app.corvane.example/y", true},
    {"https://BÜCHER.example/*", "https://xn--bcher-kva.example/", true},
    {"https://app.corvane.example/*\\?tab=*", "https://app.corvane.example/i?tab=1", true},
    {"https://app.corvane.example/*\\?tab=*", "https://app.corvane.example/i?x=1", false},
    {"https://app.corvane.example/inbox#*", "https://app.corvane.example/inbox", true},
    {"https://app.corvane.example/inbox#*", "https://app.corvane.example/inbox?a#b", false},
};

TEST(UrlPattern, PermissionPatterns) {
  for (const auto& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.url));
    auto pattern = UrlPattern::create(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(pattern->test(*url), c.matches);
  }
}

TEST(UrlPattern, RefusesWhatItCannotMatchExactly) {
  constexpr std::string_view kRefused[] = {
      "https://:sub.corvane.example/*", // named group
      "https://app.corvane.example/:id",
      "https://app.corvane.example/(\\d+)",  // regular expression
      "https://{app.}?corvane.example/*",    // group with modifier
      "https://app.corvane.example/*+",      // modifier
      "https://app.corvane.example/*?tab=*", // '?' after "*" is a modifier, not the search
      "https://app.corvane.example/x?",      // '?' as a modifier of nothing: empty search is fine
      "/inbox/*",                            // relative, no base
      "app.corvane.example/*",
      "https://app.corvane.example:99999/*",
      "https://app corvane.example/*",
      "https://app.corvane.example/\\",
      "",
  };
  for (std::string_view text : kRefused) {
    SCOPED_TRACE(std::string(text));
    auto pattern = UrlPattern::create(text);
    // The one entry that must be accepted. Here '?' follows the literal "x" and starts the search
    // part, whereas after "*" it would be a modifier.
    if (text == "https://app.corvane.example/x?") {
      // The trailing '?' starts an empty search component.
      ASSERT_TRUE(pattern.ok());
      // A URL without '?' has an empty search and matches; "?y" is not empty and does not.
      EXPECT_TRUE(pattern->test(*Url::parse("https://app.corvane.example/x")));
      EXPECT_FALSE(pattern->test(*Url::parse("https://app.corvane.example/x?y")));
      continue;
    }
    ASSERT_FALSE(pattern.ok());
    // A refusal must also carry a reason that can be shown.
    EXPECT_FALSE(pattern.error().message.empty());
  }
}

} // namespace

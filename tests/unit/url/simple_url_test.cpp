// The URL parser's short way for plain http(s) addresses against the full parser: which
// inputs it takes, and that it agrees with the full parser on those, on the WPT data and
// on every one-byte change of the table's addresses.
#include "tests/support/simple_url_check.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace {

using corvane::testing::simple_url_difference;
using corvane::url::Url;

struct Case {
  std::string_view input;
  bool simple; // taken by the short way
};

constexpr Case kCases[] = {
    {"https://app.corvane.example/inbox", true},
    {"http://app.corvane.example/", true},
    {"https://app.corvane.example", true},           // empty path: "/"
    {"https://app.corvane.example?tab=2#top", true}, // empty path before a query
    {"https://APP.Corvane.Example/Inbox", true},     // the host is lowercased, the path kept
    {"https://cdn.corvane.example/a/b.png?s=64&v=1", true},
    {"https://app.corvane.example:8443/x", true},
    {"https://my_host.example/%20x/Roadmap%202027.key", true},
    {"https://app.corvane.example/a?q=\"#x", false}, // '"' is encoded in a query
    {"https://app.corvane.example/a#x y", false},    // ' ' is encoded in a fragment
    {"https://app.corvane.example:443/", false},     // the default port is dropped
    {"https://app.corvane.example:0443/", false},
    {"https://app.corvane.example:65536/", false}, // a failure, for the full parser
    {"https://app.corvane.example:/", false},
    {"https://user@app.corvane.example/", false},
    {"https://xn--nxasmq6b.example/", false}, // UTS #46 checks "xn--" labels
    {"https://a..b/", false},
    {"https://app.corvane.example./", false},
    {"https://1.2.3.4/", false}, // an IPv4 address
    {"https://example.0x1/", false},
    {"https://[::1]/", false},
    {"https://app.corvane.example/./x", false},
    {"https://app.corvane.example/a/../x", false},
    {"https://app.corvane.example/%2e/x", false},
    {"https://app.corvane.example/a\\b", false},
    {"https://app.corvane.example/a b", false},
    {"https://app.corvane.example/\xc3\xa9", false},
    {"https://app.corvane.example/a\tb", false},
    {" https://app.corvane.example/", false},
    {"https://app.corvane.example/ ", false},
    {"HTTPS://app.corvane.example/", false},
    {"https:app.corvane.example/", false},
    {"https:///x", false},
    {"https://", false},
    {"wss://app.corvane.example/", false},
};

bool takes_short_way(std::string_view input) {
  std::optional<Url> url;
  return corvane::url::detail::parse_simple_into(input, url);
}

TEST(SimpleUrl, TakesPlainAddressesAndAgreesWithTheFullParser) {
  for (const Case& c : kCases) {
    EXPECT_EQ(takes_short_way(c.input), c.simple) << c.input;
    EXPECT_EQ(simple_url_difference(c.input), "") << c.input;
  }
}

TEST(SimpleUrl, AgreesOnEveryOneByteChange) {
  constexpr std::string_view kBytes = ".%/\\?#:@A0_- \t\"'`<>^{}|[]x\x7f\x80";
  for (const Case& c : kCases) {
    for (std::size_t i = 0; i <= c.input.size(); ++i) {
      for (char byte : kBytes) {
        std::string changed(c.input);
        if (i < changed.size())
          changed[i] = byte;
        else
          changed += byte;
        ASSERT_EQ(simple_url_difference(changed), "") << changed;
        changed = std::string(c.input).insert(i, 1, byte);
        ASSERT_EQ(simple_url_difference(changed), "") << changed;
      }
    }
  }
}

TEST(SimpleUrl, AgreesOnTheWptData) {
  std::ifstream file(std::string(CORVANE_WPT_DIR) + "/urltestdata.json");
  const auto cases = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(cases.is_array());
  int taken = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    std::optional<Url> base;
    if (c["base"].is_string()) base = Url::parse(c["base"].get<std::string>());
    EXPECT_EQ(simple_url_difference(input, base ? &*base : nullptr), "") << input;
    taken += takes_short_way(input);
  }
  EXPECT_GT(taken, 10); // the data does reach the short way
}

} // namespace

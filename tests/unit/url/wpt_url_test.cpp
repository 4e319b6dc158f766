// Runs the web-platform-tests URL data (urltestdata.json, toascii.json) through our parser.
#include "url/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifndef CORVANE_WPT_DIR
#error "CORVANE_WPT_DIR must name the folder of the WPT JSON files"
#endif

namespace {

using corvane::url::Url;
using nlohmann::json;

// The one list of cases we do not run: their expected outcome follows the UTS #46 mapping
// table of Unicode 15.1 or later, and the ICU on our build machines (ICU 72) carries the
// Unicode 15.0 table. Each entry is the case's input and the change that decides it.
struct Exception {
  std::string_view input;
  std::string_view reason;
};
constexpr Exception kExceptions[] = {
    {"look\u180Eout.net", "U+180E is ignored from Unicode 15.1 on; disallowed in ICU 72"},
    {"look\u206Bout.net", "U+206B is ignored from Unicode 15.1 on; disallowed in ICU 72"},
    {"\u04C0.com", "U+04C0 maps to U+04CF from Unicode 15.1 on; disallowed in ICU 72"},
    {"\U0002F868.com", "U+2F868 maps to U+36FC, valid from Unicode 15.1 on; disallowed in ICU 72"},
    {"\u2183.com", "U+2183 maps to U+2184 from Unicode 15.1 on; disallowed in ICU 72"},
    {"\u1E9E.com", "U+1E9E maps to U+00DF from Unicode 15.1 on; to \"ss\" in ICU 72"},
    {"\u1E9E.foo.com", "U+1E9E maps to U+00DF from Unicode 15.1 on; to \"ss\" in ICU 72"},
};

bool exception_used[std::size(kExceptions)] = {};

bool is_exception(std::string_view input) {
  for (std::size_t i = 0; i < std::size(kExceptions); ++i)
    if (kExceptions[i].input == input) return exception_used[i] = true;
  return false;
}

json load(const std::string& name) {
  std::ifstream file(std::string(CORVANE_WPT_DIR) + "/" + name);
  return json::parse(file, nullptr, /*allow_exceptions=*/false);
}

TEST(WptUrl, UrlTestData) {
  const json cases = load("urltestdata.json");
  ASSERT_TRUE(cases.is_array());
  int checked = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    if (is_exception(input)) continue;
    ++checked;
    SCOPED_TRACE("input: " + input);
    std::optional<Url> base;
    if (c["base"].is_string()) {
      base = Url::parse(c["base"].get<std::string>());
      if (!base) {
        EXPECT_TRUE(c.value("failure", false)) << "base does not parse";
        continue;
      }
    }
    const auto url = Url::parse(input, base ? &*base : nullptr);
    if (c.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed; expected " << c["href"].get<std::string>();
      continue;
    }
    EXPECT_EQ(url->href(), c["href"].get<std::string>());
    EXPECT_EQ(url->protocol(), c["protocol"].get<std::string>());
    EXPECT_EQ(url->username(), c["username"].get<std::string>());
    EXPECT_EQ(url->password(), c["password"].get<std::string>());
    EXPECT_EQ(url->host(), c["host"].get<std::string>());
    EXPECT_EQ(url->hostname(), c["hostname"].get<std::string>());
    const std::string port = c["port"];
    EXPECT_EQ(url->port() ? std::to_string(*url->port()) : std::string(), port);
    EXPECT_EQ(url->pathname(), c["pathname"].get<std::string>());
    EXPECT_EQ(url->search(), c["search"].get<std::string>());
    EXPECT_EQ(url->hash(), c["hash"].get<std::string>());
    if (c.contains("origin")) {
      EXPECT_EQ(url->origin().serialize(), c["origin"].get<std::string>());
    }
    // The serialisation parses back to itself.
    const auto again = Url::parse(url->href());
    EXPECT_TRUE(again && again->href() == url->href()) << "re-parse of " << url->href();
  }
  EXPECT_GT(checked, 800);
  std::printf("urltestdata.json: %d cases checked\n", checked);
}

// toascii.window.js: the host of "https://<input>/x", and of the same input as a host of a
// non-special URL is not checked there.
TEST(WptUrl, ToAscii) {
  const json cases = load("toascii.json");
  ASSERT_TRUE(cases.is_array());
  int checked = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    if (is_exception(input)) continue;
    ++checked;
    SCOPED_TRACE("input: " + input);
    const auto url = Url::parse("https://" + input + "/x");
    if (c["output"].is_null()) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed; expected " << c["output"].get<std::string>();
      continue;
    }
    EXPECT_EQ(url->host(), c["output"].get<std::string>());
    EXPECT_EQ(url->hostname(), c["output"].get<std::string>());
    EXPECT_EQ(url->pathname(), "/x");
  }
  std::printf("toascii.json: %d cases checked\n", checked);
}

// Keeps the list honest: an entry that no longer names a case is removed.
TEST(WptUrl, EveryExceptionNamesACase) {
  for (std::size_t i = 0; i < std::size(kExceptions); ++i)
    EXPECT_TRUE(exception_used[i]) << kExceptions[i].input << " is not in the data";
}

} // namespace

// The parser tests the input for tabs, newlines and non-ASCII bytes eight bytes at a time,
// and copies runs of bytes that need no encoding four at a time. These cases put the byte
// that ends a run at every offset of a long address, so that each block and tail position
// is the one that must notice it.
#include "url/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using corvane::url::Url;

std::string href(const std::string& input) {
  const auto url = Url::parse(input);
  return url ? url->href() : "(failure)";
}

const std::string kRun(41, 'a');

TEST(UrlRuns, TabsAndNewlinesAnywhereAreRemoved) {
  const std::string clean = "https://app.corvane.example/" + kRun + "?q=" + kRun + "#" + kRun;
  for (std::string_view removed : {"\t", "\n", "\r"}) {
    for (std::size_t at = 1; at < clean.size(); ++at) {
      std::string input = clean;
      input.insert(at, removed);
      EXPECT_EQ(href(input), clean) << "at " << at;
    }
  }
}

struct Encoded {
  const char* component; // what comes before the run
  std::string_view byte;
  std::string_view expected;
};

// Per component, a byte that its encode set holds (or a non-ASCII, or an invalid UTF-8,
// byte) inside a run of 'a's.
constexpr Encoded kEncoded[] = {
    {"https://app.corvane.example/", "\"", "%22"},
    {"https://app.corvane.example/", "\xC3\xA9", "%C3%A9"},
    {"https://app.corvane.example/", "\xFF", "%EF%BF%BD"},
    {"https://app.corvane.example/?", "'", "%27"},
    {"https://app.corvane.example/?", " ", "%20"},
    {"corvane://open?", "<", "%3C"},
    {"https://app.corvane.example/#", "`", "%60"},
    {"mailto:", "\x01", "%01"},
    {"mailto:", "\xE2\x98\x83", "%E2%98%83"},
    {"corvane://inbox/", "{", "%7B"},
};

TEST(UrlRuns, EncodedBytesAtEveryOffset) {
  for (const Encoded& e : kEncoded) {
    // Not at the very end: a trailing C0 control or space is trimmed, not encoded.
    for (std::size_t at = 0; at < kRun.size(); ++at) {
      const std::string head = e.component + kRun.substr(0, at);
      const std::string tail = kRun.substr(at);
      EXPECT_EQ(href(head + std::string(e.byte) + tail), head + std::string(e.expected) + tail)
          << e.component << " at " << at;
    }
  }
}

// A path's segments end at '/' (and '\' in special URLs); each ends a run.
TEST(UrlRuns, SegmentEndsAtEveryOffset) {
  for (std::size_t at = 0; at <= kRun.size(); ++at) {
    const std::string head = kRun.substr(0, at);
    const std::string tail = kRun.substr(at);
    EXPECT_EQ(href("https://h.example/" + head + "\\" + tail + "/./x/../y"),
              "https://h.example/" + head + "/" + tail + "/y")
        << at;
    EXPECT_EQ(href("corvane://h/" + head + "\\" + tail), "corvane://h/" + head + "\\" + tail) << at;
  }
}

// The authority is read once when it holds no ':', '[' or ']'; with them, the host state
// reads it again. Credentials, ports and IPv6 hosts at each length of what comes before.
TEST(UrlRuns, AuthorityWithAndWithoutPortsAndCredentials) {
  for (std::size_t length = 1; length <= 12; ++length) {
    const std::string name(length, 'H');
    const std::string lower(length, 'h');
    EXPECT_EQ(href("https://" + name + ".example/p"), "https://" + lower + ".example/p");
    EXPECT_EQ(href("https://" + name + ".example:8443/p"), "https://" + lower + ".example:8443/p");
    EXPECT_EQ(href("https://" + name + ".example:443/p"), "https://" + lower + ".example/p");
    EXPECT_EQ(href("https://u:" + name + "@" + name + "/"),
              "https://u:" + name + "@" + lower + "/");
    EXPECT_EQ(href("https://" + name + "@[::1]:1/"), "https://" + name + "@[::1]:1/");
    EXPECT_EQ(href("https://" + name + "@a:b@c/"), "https://" + name + "%40a:b@c/");
  }
}

} // namespace

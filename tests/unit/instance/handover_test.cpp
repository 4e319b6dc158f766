#include "shell/instance/handover.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::shell::instance {
namespace {

std::string payload_of(const Handover& handover) {
  return encode(handover).substr(kHeaderSize);
}

TEST(Handover, EveryByteSequenceSurvivesTheRoundTrip) {
  const Handover cases[] = {
      {"/home/u", {"corvane", "corvane://inbox"}, ""},
      {"", {}, ""},
      {"/", {"corvane", "", "", ""}, "token"}, // empty arguments keep their places
      {std::string("/a\0b", 4), {std::string("x\0y", 3), "\n\r\t", "\xff\xfe", "caf\u00e9"}, "t"},
      {"/w", {"corvane", std::string(70000, 'a')}, std::string(300, 'k')},
  };
  for (const auto& handover : cases) {
    const std::string frame = encode(handover);
    const auto size = payload_size(frame.substr(0, kHeaderSize));
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, frame.size() - kHeaderSize);
    const auto decoded = decode(frame.substr(kHeaderSize));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, handover);
  }
}

TEST(Handover, MalformedPayloadsAreRefused) {
  const std::string good = payload_of({"/w", {"corvane", "corvane://chat"}, "t"});
  const struct {
    const char* what;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"working directory only", payload_of({"/w", {}, ""}).substr(0, 6)},
      {"cut inside a length", good.substr(0, good.size() - 16)},
      {"cut inside a string", good.substr(0, good.size() - 1)},
      {"a length beyond the end", std::string("\0\0\0\x09/w\0\0\0\0", 10)},
      {"trailing bytes", good + std::string("\0\0", 2)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(decode(c.payload)) << c.what;
}

TEST(Handover, HeadersOfOtherProtocolsOrOversizedPayloadsAreRefused) {
  EXPECT_EQ(payload_size(std::string("CVH1\0\0\0\x05", 8)), 5u);
  EXPECT_FALSE(payload_size(std::string("CVH2\0\0\0\x05", 8)));
  EXPECT_FALSE(payload_size("GET / HT"));
  EXPECT_FALSE(payload_size(std::string("CVH1\x01\0\0\x01", 8))); // just above 16 MiB
  EXPECT_FALSE(payload_size("CVH1"));
}

} // namespace
} // namespace corvane::shell::instance

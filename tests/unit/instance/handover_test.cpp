#include "shell/instance/handover.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Feeds `chunks` one after another, as separate reads of a connection would.
MessageReader read(const std::vector<std::string>& chunks) {
  MessageReader reader;
  for (const auto& chunk : chunks)
    reader.take(chunk);
  return reader;
}

std::vector<std::string> bytes_one_by_one(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text)
    out.emplace_back(1, c);
  return out;
}

TEST(MessageReader, PutsAMessageTogetherHoweverItsBytesArrive) {
  const Handover handover{"/w", {"corvane", "corvane://chat", ""}, "t"};
  const std::string frame = encode(handover);
  const std::vector<std::string> cases[] = {
      {frame},
      bytes_one_by_one(frame),
      {frame.substr(0, 3), frame.substr(3, 9), frame.substr(12)},
  };
  for (const auto& chunks : cases) {
    auto reader = read(chunks);
    ASSERT_EQ(reader.state(), MessageReader::State::complete);
    EXPECT_EQ(reader.wanted(), 0u);
    EXPECT_EQ(reader.message(), handover);
  }

  // What a peer sends after its message is not the reader's.
  MessageReader reader;
  EXPECT_EQ(reader.take(frame + "more"), frame.size());
  EXPECT_EQ(reader.state(), MessageReader::State::complete);
  EXPECT_EQ(reader.take("more"), 0u);
}

TEST(MessageReader, WaitsForWhatIsMissingAndRefusesWhatIsForeign) {
  using State = MessageReader::State;
  const std::string frame = encode({"/w", {"corvane"}, ""});
  const std::string max_length("CVH1\x01\0\0\0", 8); // 16 MiB, the largest allowed
  const struct {
    const char* what;
    std::vector<std::string> chunks;
    State state;
    std::size_t wanted;
  } cases[] = {
      {"nothing yet", {}, State::header, kHeaderSize},
      {"a partial header", {"CVH"}, State::header, kHeaderSize - 3},
      {"a header without its payload",
       {frame.substr(0, kHeaderSize)},
       State::payload,
       frame.size() - kHeaderSize},
      {"the largest length, a few bytes of it",
       {max_length, "abc"},
       State::payload,
       kMaxPayload - 3},
      {"a length beyond the largest", {std::string("CVH1\xff\xff\xff\xff", 8)}, State::refused, 0},
      {"garbage", {"GET / HTTP/1.1\r\n"}, State::refused, 0},
      {"an empty payload", {std::string("CVH1\0\0\0\0", 8)}, State::refused, 0},
      {"a payload that does not decode",
       {std::string("CVH1\0\0\0\x02", 8), "ab"},
       State::refused,
       0},
  };
  for (const auto& c : cases) {
    const auto reader = read(c.chunks);
    EXPECT_EQ(reader.state(), c.state) << c.what;
    EXPECT_EQ(reader.wanted(), c.wanted) << c.what;
  }
}

} // namespace
} // namespace corvane::shell::instance

// Runs the hand-over fuzz body over frames on the edges of the format (empty strings,
// NUL and ill-formed UTF-8, lengths past the end, foreign tags, the size limit) and over
// every prefix of each. Each input is copied to a buffer of its own size, so that a
// sanitised build of this test also sees any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/corpus.hpp"

namespace {

using namespace std::string_view_literals;

std::string u32(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
  return out;
}

// A length-prefixed string.
std::string field(std::string_view text) {
  return u32(static_cast<std::uint32_t>(text.size())) + std::string(text);
}

std::string frame(const std::string& payload) {
  return "CVH1" + u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::vector<std::string> seeds() {
  const std::string everyday =
      field("/home/user") + field("") + field("/usr/bin/corvane") + field("corvane://inbox");
  return {
      frame(everyday),
      frame(field("") + field("")),
      frame(field("/tmp") + field("token-1") + field("") + field("corvane://chat")),
      frame(field("\0/\xff\xfe"sv) + field("\xc3(") + field("a\0b"sv)),
      // A payload length that disagrees with what follows, either way.
      "CVH1" + u32(4) + everyday,
      "CVH1" + u32(static_cast<std::uint32_t>(everyday.size() + 9)) + everyday,
      // A string whose length runs past the end, and the largest lengths.
      frame(field("/") + u32(100) + "short"),
      frame(u32(0xffffffff) + field("")),
      // The payload limit and one past it; foreign tags.
      "CVH1" + u32(16 * 1024 * 1024) + field("") + field(""),
      "CVH1" + u32(16 * 1024 * 1024 + 1) + field("") + field(""),
      "CVH2" + u32(8) + field("") + field(""),
      "cvh1" + u32(8) + field("") + field(""),
      // Inputs that read best cut on a separator.
      "/home/user/token//usr/bin/corvane/corvane://inbox",
      std::string("\0wd\0\0arg\xff\0"sv),
      "\xff",
  };
}

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds(), argc, argv);
}
